#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "base/fatal.hpp"
#include "platform/type_name.hpp"

namespace quelto_app_lib::platform {

// One value per type, registered once and kept until the process ends.
class StateRegistry {
 public:
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(m_mutex);
    auto [it, inserted] = m_values.try_emplace(std::type_index(typeid(T)), std::move(value));
    if (!inserted) {
      fatal(std::string("state for type '") + std::string(type_name<T>()) +
            "' is already being managed");
    }
  }

  // Null when no value of that type was registered.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(std::type_index(typeid(T)));
    if (it == m_values.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex m_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> m_values;
};

}  // namespace quelto_app_lib::platform
