#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "platform/responder.hpp"

namespace quelto_app_lib::platform {

// Key-value stores of the page, each one JSON file in the application's data
// folder, written atomically. Main thread only.
class StoreService {
 public:
  explicit StoreService(std::filesystem::path data_dir);

  // Null, or {"kept_aside": path} when the file held something that could not
  // be read: it is moved aside, never overwritten, and the store starts empty.
  CommandResult load(std::string_view name);
  CommandResult get(std::string_view name, std::string_view key);
  CommandResult set(std::string_view name, std::string_view key, Json value);
  CommandResult save(std::string_view name);

 private:
  struct Store {
    Json values = Json::object();
  };
  std::expected<Store*, std::string> open(std::string_view name, Json* report);

  std::filesystem::path m_dir;
  std::map<std::string, Store, std::less<>> m_stores;
};

// Writes `content` to `path` through a temporary file in the same folder,
// flushed to disk before it is renamed over the target.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content);

}  // namespace quelto_app_lib::platform
