#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "infrastructure/ports.hpp"
#include "infrastructure/pty_manager.hpp"
#include "infrastructure/running.hpp"

namespace quelto_app_lib::platform {
class AppHandle;
}

namespace quelto_app_lib::infrastructure::runs {

// Control bytes typed into a session.
inline constexpr std::string_view kCtrlU = "\x15";
inline constexpr std::string_view kCtrlC = "\x03";

struct RunRequest {
  std::string session_id;
  std::string project_name;
  std::string project_kind;
  std::string command;
  std::string path;
  std::uint16_t preferred = 0;
};

// Starts a run: records it, books a free port for a dev server (rewriting
// the command when the port moved), makes sure the session's shell exists and
// types the command into it. A failure drops the booking and the record again.
std::expected<ports::PortEntry, std::string> launch_project(platform::AppHandle& app,
                                                            pty_manager::PtyState& pty,
                                                            ports::PortBook& book,
                                                            running::RunningSessions& running,
                                                            const RunRequest& request);

// Interrupts the session's command and forgets its port and run at once.
std::expected<void, std::string> stop_session(pty_manager::PtyState& pty, ports::PortBook& book,
                                              running::RunningSessions& running,
                                              const std::string& id);

}  // namespace quelto_app_lib::infrastructure::runs
