#pragma once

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
// `pty-output` events and acts on its marks until the shell ends; then reaps
// the shell, removes the session, and ends a run still recorded for it
// (its port released, `project-exited` with the shell's status). Marks and
// the end are reported to `activity` after the run's records are updated.
void read_session_output(platform::AppHandle& app, process::Fd reader, std::string id,
                         std::weak_ptr<PtySession> session, process::ChildWatch shell,
                         std::shared_ptr<ShellActivity> activity);

}  // namespace quelto_app_lib::infrastructure::pty_manager
