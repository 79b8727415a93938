#pragma once

#include <chrono>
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

// The refusals of `launch_project` beside those of `open_session`.
inline constexpr std::string_view kNoCommand = "There is no command to run";
inline constexpr std::string_view kCommandUnfinished = "The command is not complete";
inline constexpr std::string_view kCommandNotRun = "The shell did not run the command";

// How long a start waits for the shell's answer to its command line. A shell
// that answers later still starts the run; it just is not waited for.
inline constexpr std::chrono::milliseconds kAnswerLimit{5000};

struct RunRequest {
  std::string session_id;
  std::string project_name;
  std::string project_kind;
  std::string command;
  std::string path;
  std::uint16_t preferred = 0;
};

// Starts a run: makes sure the session's shell exists and waits at its
// prompt, records the run, books a free port for a dev server (rewriting the
// command when the port moved), types the command and waits for the shell's
// answer. A line the shell ran nothing for (empty, a syntax error) or that it
// found unfinished (which is then cancelled) fails the start. A shell that
// ends under it (an `exit` or Ctrl-D typed just before) is replaced. A failure
// drops the booking and the record again.
std::expected<ports::PortEntry, std::string> launch_project(platform::AppHandle& app,
                                                            pty_manager::PtyState& pty, ports::PortBook& book,
                                                            running::RunningSessions& running,
                                                            const RunRequest& request);

// Stops the run's whole command line; the session's reader signals its
// programs and the shell that waits for them. The run, and its port, are kept
// until the shell reports the line's end and every program of it has ended.
// Without a recorded run, nothing is interrupted and the session's port is
// forgotten.
std::expected<void, std::string> stop_session(pty_manager::PtyState& pty, ports::PortBook& book,
                                              running::RunningSessions& running, const std::string& id);

}  // namespace quelto_app_lib::infrastructure::runs
