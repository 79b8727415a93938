#include "infrastructure/pty_manager.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <sys/eventfd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "domain/path_text.hpp"
#include "infrastructure/process/child_watch.hpp"
#include "infrastructure/process/process_group.hpp"
#include "infrastructure/process/spawn.hpp"
#include "infrastructure/session_reader.hpp"
#include "infrastructure/terminal/startup_files.hpp"

namespace quelto_app_lib::infrastructure::pty_manager {

bool PtyState::contains(const std::string& id) const {
  std::lock_guard lock(m_mutex);
  return m_sessions.contains(id);
}

std::shared_ptr<PtySession> PtyState::find(const std::string& id) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_sessions.find(id);
  return it == m_sessions.end() ? nullptr : it->second;
}

void PtyState::store(const std::string& id, std::shared_ptr<PtySession> session) {
  std::lock_guard lock(m_mutex);
  m_sessions[id] = std::move(session);
}

bool PtyState::forget(const std::string& id, const std::weak_ptr<PtySession>& session) {
  std::shared_ptr<PtySession> removed;
  {
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end() || it->second != session.lock()) return false;
    removed = std::move(it->second);
    m_sessions.erase(it);
  }
  // Closing the master hangs the terminal up for whatever still holds it.
  removed.reset();
  return true;
}

template <class Fn>
std::expected<void, std::string> PtyState::with_session(const std::string& id, Fn&& fn) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_sessions.find(id);
  if (it == m_sessions.end()) return {};
  return fn(*it->second);
}

namespace {

// Noted before the write, so that a mark the shell prints in answer always
// comes after it.
std::expected<void, std::string> write_input(const PtySession& session, std::string_view bytes) {
  if (!session.activity) return session.writer.write_all(bytes);
  session.activity->input_written(bytes);
  auto written = session.writer.write_all(bytes);
  session.activity->input_delivered();
  return written;
}

}  // namespace

std::expected<void, std::string> PtyState::write(const std::string& id, std::string_view bytes) const {
  return with_session(id, [&](const PtySession& s) { return write_input(s, bytes); });
}

std::expected<void, std::string> PtyState::write_to(const std::string& id, const PtySession& session,
                                                    std::string_view bytes) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_sessions.find(id);
  if (it == m_sessions.end() || it->second.get() != &session) {
    return std::unexpected(std::string(kShellEnded));
  }
  return write_input(session, bytes);
}

std::expected<void, std::string> PtyState::resize(const std::string& id, terminal::TerminalSize size) const {
  return with_session(id, [&](const PtySession& s) { return s.master.resize(size); });
}

ShellSearch PtyState::shell_search() const {
  std::lock_guard lock(m_mutex);
  return m_shell_search;
}

void PtyState::set_shell_search(ShellSearch search) {
  std::lock_guard lock(m_mutex);
  m_shell_search = search;
}

namespace {

// A new session's reader thread, or the error text when none can be made.
std::expected<void, std::string> start_reader(platform::AppHandle& app, process::Fd reader,
                                              const std::string& id,
                                              const std::shared_ptr<PtySession>& session,
                                              process::ChildWatch watch) {
  try {
    std::thread(read_session_output, std::ref(app), std::move(reader), id, std::weak_ptr<PtySession>(session),
                std::move(watch), session->shell_pid, session->activity)
        .detach();
  } catch (const std::system_error& e) {
    return std::unexpected(fmt::format("Cannot start the terminal's reader: {}", e.code().message()));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> ensure_session(platform::AppHandle& app, PtyState& state,
                                                const std::string& id, const std::string& path) {
  if (state.contains(id)) return {};
  // The lock is not held while the shell is created.
  auto master = terminal::PseudoTerminal::open(terminal::TerminalSize{80, 24});
  if (!master) return std::unexpected(master.error());

  const auto zsh = state.shell_search() == ShellSearch::BashOnly ? std::nullopt : find_zsh();
  auto launch = terminal::prepare_shell(terminal::temp_folder(), id, path, zsh);
  if (!launch) return std::unexpected(launch.error());

  // Every handle is taken before the shell starts, so that little can fail
  // once it runs.
  auto reader = master->duplicate();
  if (!reader) return std::unexpected(reader.error());
  auto writer = master->duplicate();
  if (!writer) return std::unexpected(writer.error());
  process::Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.valid()) return std::unexpected(std::string(std::strerror(errno)));

  process::SpawnOptions options;
  options.argv = std::move(launch->argv);
  options.environment = std::move(launch->environment);
  options.working_dir = std::filesystem::path(path);
  const auto pid = process::start_in_terminal(options, master->slave_path());
  if (!pid) return std::unexpected(pid.error());
  auto watch = process::ChildWatch::open(*pid);
  if (!watch) {
    // A shell nobody would reap or read: end it now.
    process::kill_and_reap(*pid);
    return std::unexpected(watch.error());
  }

  auto session = std::make_shared<PtySession>(PtySession{
      terminal::TerminalWriter(std::move(*writer)), std::move(*master), domain::path_text::normal_form(path),
      *pid, std::make_shared<ShellActivity>(std::move(wake))});
  state.store(id, session);
  if (auto started = start_reader(app, std::move(*reader), id, session, std::move(*watch)); !started) {
    // Out of threads: the shell goes again, with its watch, and the session.
    state.forget(id, session);
    process::kill_and_reap(*pid);
    return started;
  }
  return {};
}

namespace {

// How many marks of each kind the shell printed so far.
std::array<std::uint64_t, 3> view_marks(const ShellActivity::View& view) {
  return {view.started, view.finished, view.continued};
}

}  // namespace

ShellState assess_shell(const PtySession& session) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kCheck{10};
  auto& activity = *session.activity;
  const auto begin = Clock::now();
  // The shell's answers to lines typed before move the deadline on, up to
  // a bound: a slow prompt hook runs again after each of them.
  auto since = begin;
  auto last_marks = view_marks(activity.view());
  std::optional<Clock::time_point> job_since;
  for (;;) {
    const auto view = activity.view();
    if (view.ended) return ShellState::Ended;
    const pid_t foreground =
        process::foreground_or_shell(session.master.foreground_group(), session.shell_pid);
    const auto now = Clock::now();
    if (const auto marks = view_marks(view); marks != last_marks && now - begin < kFirstPromptLimit) {
      last_marks = marks;
      since = now;
    }
    // A shell that is still starting is given the longer time.
    const bool late = view.phase == ShellActivity::Phase::Starting ? now - begin >= kFirstPromptLimit
                                                                   : now - since >= kAssessLimit;
    const bool job = foreground > 0 && foreground != session.shell_pid;
    // A program that holds the terminal while the shell is at its prompt is
    // the shell's own work (a prompt hook, its start-up): waited for, not
    // taken for a command. So it is while a line typed meanwhile waits: a
    // command of that line shows its start mark before it runs. A command
    // the shell runs itself (a builtin, a loop) shows as a start without a
    // finish.
    const bool own_work = view.phase != ShellActivity::Phase::Running;
    if ((job && !own_work) || (view.phase == ShellActivity::Phase::Running && view.unanswered == 0)) {
      if (!job_since) job_since = now;
      if (now - *job_since >= kCommandGrace || late) return ShellState::Busy;
    } else if (job) {
      job_since.reset();
      if (late) return view.phase == ShellActivity::Phase::Prompt ? ShellState::HookRuns : ShellState::Busy;
    } else {
      job_since.reset();
      // The editor waits for input once all of it is taken. Its answer to
      // lines typed before may still be on its way; past the deadline the
      // terminal alone decides.
      const bool editing = foreground == session.shell_pid && session.master.line_editing() &&
                           session.master.unread_input() == 0;
      if (editing && (view.unanswered == 0 || late)) {
        if (view.unanswered > 0) activity.forget_unanswered();
        if (view.phase == ShellActivity::Phase::Prompt) return ShellState::Idle;
        if (view.phase == ShellActivity::Phase::Continuation) return ShellState::Unfinished;
      }
      if (late) return ShellState::Busy;
    }
    activity.wait(kCheck);
  }
}

namespace {

// Ends an idle shell as a closed terminal would. A shell may let a hang-up
// pass just after its first prompt: it is sent again, and at last the shell
// is killed, since nothing of the user's runs in it.
bool hang_up(PtySession& session) {
  constexpr std::chrono::milliseconds kAgain{300};
  auto& activity = *session.activity;
  for (const int signal : {SIGHUP, SIGHUP, SIGKILL}) {
    activity.while_alive([&] { ::kill(session.shell_pid, signal); });
    if (activity.wait_closed(signal == SIGKILL ? kCloseLimit : kAgain)) return true;
  }
  return false;
}

}  // namespace

std::expected<std::shared_ptr<PtySession>, std::string> open_session(
    platform::AppHandle& app, PtyState& state, const running::RunningSessions& running, const std::string& id,
    const std::string& path, SessionUse use) {
  const auto opened = [&]() -> std::expected<std::shared_ptr<PtySession>, std::string> {
    if (auto made = ensure_session(app, state, id, path); !made) {
      return std::unexpected(made.error());
    }
    if (auto session = state.find(id)) return session;
    return std::unexpected(std::string(kShellEnded));
  };
  // Its reader ends the old run, if any, and removes the session before a
  // new shell takes the id.
  const auto replaced =
      [&](std::shared_ptr<PtySession> session) -> std::expected<std::shared_ptr<PtySession>, std::string> {
    if (!session->activity->wait_closed(kCloseLimit)) return std::unexpected(std::string(kShellDoesNotEnd));
    session.reset();
    return opened();
  };
  auto session = state.find(id);
  if (!session) return opened();
  auto& activity = *session->activity;
  if (activity.view().ended) return replaced(std::move(session));
  const bool same_folder = session->folder == domain::path_text::normal_form(path);
  // A shell in its own folder serves a terminal as it is.
  if (same_folder && use == SessionUse::Shell) return session;

  // A stopped run ends first: its program may take a moment, and the shell
  // then shows its prompt again.
  if (running.phase(id) == running::RunPhase::Stopping && !running.wait_ended(id, kStopLimit)) {
    return std::unexpected(std::string(kStillStopping));
  }
  if (running.phase(id)) {
    return std::unexpected(std::string(same_folder ? kRunGoingOn : kBusyInAnotherFolder));
  }

  switch (assess_shell(*session)) {
    case ShellState::Ended:
      break;
    case ShellState::Busy:
      return std::unexpected(std::string(same_folder ? kCommandRunning : kBusyInAnotherFolder));
    case ShellState::HookRuns:
      return std::unexpected(std::string(same_folder ? kHookRunning : kBusyInAnotherFolder));
    case ShellState::Unfinished:
      return std::unexpected(std::string(same_folder ? kLineUnfinished : kBusyInAnotherFolder));
    case ShellState::Idle:
      if (same_folder) return session;
      if (!hang_up(*session)) return std::unexpected(std::string(kShellDoesNotEnd));
      break;
  }
  return replaced(std::move(session));
}

std::expected<void, std::string> write_to_session(PtyState& state, const std::string& id,
                                                  std::string_view bytes) {
  return state.write(id, bytes);
}

std::expected<void, std::string> resize_session(PtyState& state, const std::string& id, std::uint16_t cols,
                                                std::uint16_t rows) {
  return state.resize(id, terminal::TerminalSize{cols, rows});
}

std::optional<std::string> find_zsh() {
  for (const char* candidate : {"/usr/bin/zsh", "/bin/zsh"}) {
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec)) return std::string(candidate);
  }
  return std::nullopt;
}

}  // namespace quelto_app_lib::infrastructure::pty_manager
