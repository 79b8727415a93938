#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "infrastructure/running.hpp"
#include "infrastructure/shell_activity.hpp"
#include "infrastructure/terminal/pseudo_terminal.hpp"

namespace quelto_app_lib::platform {
class AppHandle;
}

namespace quelto_app_lib::infrastructure::pty_manager {

// One live terminal session.
struct PtySession {
  // Writes into the master side: the shell's input.
  terminal::TerminalWriter writer;
  // Kept to resize the terminal.
  terminal::PseudoTerminal master;
  // The project folder the shell was started in, in its normal form.
  std::string folder;
  pid_t shell_pid = -1;
  // What the shell is doing, as its reader sees it; shared with the reader.
  std::shared_ptr<ShellActivity> activity;
};

// The refusals of `open_session`.
inline constexpr std::string_view kBusyInAnotherFolder = "This terminal is busy in another folder";
inline constexpr std::string_view kCommandRunning = "A command is already running in this terminal";
inline constexpr std::string_view kHookRunning = "The shell's prompt hook still runs in this terminal";
inline constexpr std::string_view kRunGoingOn = "The project's command still runs in this terminal";
inline constexpr std::string_view kLineUnfinished = "The command line in this terminal is not finished";
inline constexpr std::string_view kStillStopping = "The last run in this terminal is still stopping";
inline constexpr std::string_view kShellDoesNotEnd = "The shell of this terminal does not end";
inline constexpr std::string_view kShellEnded = "The shell of this terminal has ended";

// How long a call waits for a new shell's first prompt before it types
// into it, and at most for it to show one at all; for the shell to
// settle at its prompt or show that something runs; for a command that
// holds the terminal to end by itself (a quick one) before it counts as
// running; for a stopped run to end; and for an ending shell's reader to
// finish.
inline constexpr std::chrono::milliseconds kSettleLimit{2000};
inline constexpr std::chrono::milliseconds kFirstPromptLimit{10000};
inline constexpr std::chrono::milliseconds kAssessLimit{3000};
inline constexpr std::chrono::milliseconds kCommandGrace{500};
// A stopped run's programs are killed kStopKill after the stop at the
// latest; the shell then still runs its prompt hooks before it reports the
// end, which takes a while on a busy machine.
inline constexpr std::chrono::milliseconds kStopTerminate{2000};
inline constexpr std::chrono::milliseconds kStopKill{4000};
// What the line started in groups of their own gets the same sequence once
// its own groups have ended.
inline constexpr std::chrono::milliseconds kStopLimit = 2 * kStopKill + std::chrono::milliseconds{4000};
inline constexpr std::chrono::milliseconds kCloseLimit{3000};

// What the session is opened for.
enum class SessionUse { Shell, Run };

// Which shells a session may run.
enum class ShellSearch { ZshThenBash, BashOnly };

// Every terminal session by session id. A session stays until its shell
// ends; its reader then removes it, so the next use starts a new shell.
class PtyState {
 public:
  bool contains(const std::string& id) const;
  std::shared_ptr<PtySession> find(const std::string& id) const;
  void store(const std::string& id, std::shared_ptr<PtySession> session);

  // Removes the session of `id` when it is still `session`, not a newer one;
  // true when it did.
  bool forget(const std::string& id, const std::weak_ptr<PtySession>& session);

  // Writes all bytes into the session's shell, with the lock held for the
  // whole write. Nothing happens for an unknown id.
  std::expected<void, std::string> write(const std::string& id, std::string_view bytes) const;

  // Writes into `session` while it is still the one of `id`; fails when its
  // shell has ended and it is gone.
  std::expected<void, std::string> write_to(const std::string& id, const PtySession& session,
                                            std::string_view bytes) const;

  // Sets the session's terminal size. Nothing happens for an unknown id.
  std::expected<void, std::string> resize(const std::string& id, terminal::TerminalSize size) const;

  // zsh is the usual shell; the command runner's tests also need bash.
  ShellSearch shell_search() const;
  void set_shell_search(ShellSearch search);

 private:
  // Runs `fn` on the session with the lock held; success for an unknown id.
  template <class Fn>
  std::expected<void, std::string> with_session(const std::string& id, Fn&& fn) const;

  mutable std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<PtySession>> m_sessions;
  ShellSearch m_shell_search = ShellSearch::ZshThenBash;
};

// Makes sure the session exists: creates its shell, start-up files and reader
// thread when it does not. `path` is the project folder; it is ignored for an
// existing session. The reader keeps `app` for its events.
std::expected<void, std::string> ensure_session(platform::AppHandle& app, PtyState& state,
                                                const std::string& id, const std::string& path);

// What a shell is doing, as its terminal and its marks tell together.
enum class ShellState {
  // At its prompt, with all input taken and answered.
  Idle,
  // At a continuation prompt: the user's command line is unfinished.
  Unfinished,
  // A command runs, or the shell is busy with work of its own.
  Busy,
  // At its prompt, the shell runs a prompt hook that does not end.
  HookRuns,
  Ended,
};

// Waits, at most kAssessLimit since the shell's last mark (kFirstPromptLimit
// in all), for the shell to settle: its answer to lines typed just before (a
// command, `exit`) is awaited, a prompt hook is waited out, and a
// program that holds the terminal counts once it has held it kCommandGrace.
// The terminal decides whether a job runs (its foreground group is not the
// shell's) and whether the shell's editor waits for input; the marks tell a
// prompt from a continuation prompt.
ShellState assess_shell(const PtySession& session);

// The session of `id`, with its shell in `path` (compared in normal form).
// A terminal in the shell's own folder is served at once. Otherwise a run
// being stopped is waited for first (kStillStopping when it does not end),
// and a recorded run goes on: a run is refused (kRunGoingOn), another folder
// is refused (kBusyInAnotherFolder). A session
// in another folder never serves: when its shell is idle it is ended and a
// new one opens in `path`; otherwise the call is refused
// (kBusyInAnotherFolder). A shell that has ended is replaced. For a run, a
// command of the user's own refuses the call (kCommandRunning), and so do a
// prompt hook that does not end (kHookRunning) and an unfinished command
// line (kLineUnfinished).
std::expected<std::shared_ptr<PtySession>, std::string> open_session(platform::AppHandle& app,
                                                                     PtyState& state,
                                                                     const running::RunningSessions& running,
                                                                     const std::string& id,
                                                                     const std::string& path, SessionUse use);

std::expected<void, std::string> write_to_session(PtyState& state, const std::string& id,
                                                  std::string_view bytes);

std::expected<void, std::string> resize_session(PtyState& state, const std::string& id, std::uint16_t cols,
                                                std::uint16_t rows);

// "/usr/bin/zsh" when that path exists, else "/bin/zsh" when it exists.
std::optional<std::string> find_zsh();

}  // namespace quelto_app_lib::infrastructure::pty_manager
