#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "infrastructure/process/child_watch.hpp"
#include "infrastructure/process/fd.hpp"

namespace quelto_app_lib::platform {
class AppHandle;
}

namespace quelto_app_lib::infrastructure::pty_manager {

struct PtySession;
class ShellActivity;

// The body of a session's reader thread. Forwards the shell's output as
// `pty-output` events and acts on the marks of the shell `shell_pid` (those
// of any other program are dropped) until the shell ends; then reaps the
// shell, removes the session, and ends a run still recorded for it (its port
// released, `project-exited` with the shell's status). Marks and the end are
// reported to `activity` after the run's records are updated. A run lasts
// until every process group that held the terminal for its line has ended,
// also when the shell reports the line's end first; a prompt hook that
// takes the terminal after that report is not the line's. While a run is
// being stopped, it sees the stop through: each group of the line is
// interrupted, and so is the shell waiting for it; one that does not end is
// terminated, then killed. Once those groups have ended, whatever else the
// line started, in any group or session, gets the same, and the run lasts
// until it has ended too.
void read_session_output(platform::AppHandle& app, process::Fd reader, std::string id,
                         std::weak_ptr<PtySession> session, process::ChildWatch shell, pid_t shell_pid,
                         std::shared_ptr<ShellActivity> activity);

}  // namespace quelto_app_lib::infrastructure::pty_manager
