#pragma once

#include <functional>
#include <string>

#include "platform/app_handle.hpp"
#include "platform/state_registry.hpp"
#include "platform/task_pool.hpp"

namespace quelto_app_lib::platform {

// The application handle without a window, for the command runner and tests.
// Events and window requests go to one line sink as JSON lines.
class HeadlessApp final : public AppHandle {
 public:
  using LineSink = std::function<void(std::string line)>;

  HeadlessApp(std::string version, LineSink sink);

  void emit(std::string_view event, Json payload) override;
  void emit_json(std::string_view event, std::string_view payload_json) override;
  std::string version() const override { return m_version; }
  StateRegistry& states() override { return m_states; }
  TaskPool& tasks() override { return m_tasks; }
  std::expected<void, std::string> show_window(const WindowRequest& request) override;

 private:
  std::string m_version;
  LineSink m_sink;
  StateRegistry m_states;
  TaskPool m_tasks;
};

}  // namespace quelto_app_lib::platform
