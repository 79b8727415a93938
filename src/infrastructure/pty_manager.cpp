#include "infrastructure/pty_manager.hpp"

#include <signal.h>

#include <filesystem>
#include <system_error>
#include <thread>

#include "base/fatal.hpp"
#include "domain/path_text.hpp"
#include "infrastructure/process/child_watch.hpp"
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
  if (session.activity) session.activity->input_written(bytes);
  return session.writer.write_all(bytes);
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

std::expected<void, std::string> PtyState::resize(const std::string& id,
                                                  terminal::TerminalSize size) const {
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

std::expected<void, std::string> ensure_session(platform::AppHandle& app, PtyState& state,
                                                const std::string& id, const std::string& path) {
  if (state.contains(id)) return {};
  // The lock is not held while the shell is created.
  auto master = terminal::PseudoTerminal::open(terminal::TerminalSize{80, 24});
  if (!master) return std::unexpected(master.error());

  const auto zsh =
      state.shell_search() == ShellSearch::BashOnly ? std::nullopt : find_zsh();
  auto launch = terminal::prepare_shell(terminal::temp_folder(), id, path, zsh);
  if (!launch) return std::unexpected(launch.error());

  // Both handles are taken before the shell starts, so that nothing can fail
  // once it runs.
  auto reader = master->duplicate();
  if (!reader) return std::unexpected(reader.error());
  auto writer = master->duplicate();
  if (!writer) return std::unexpected(writer.error());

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

  auto activity = std::make_shared<ShellActivity>();
  auto session = std::make_shared<PtySession>(
      PtySession{terminal::TerminalWriter(std::move(*writer)), std::move(*master),
                 domain::path_text::normal_form(path), *pid, activity});
  state.store(id, session);
  try {
    std::thread(read_session_output, std::ref(app), std::move(*reader), id,
                std::weak_ptr<PtySession>(session), std::move(*watch), std::move(activity))
        .detach();
  } catch (const std::system_error& e) {
    fatal(std::string("cannot start the reader thread of a terminal session: ") + e.what());
  }
  return {};
}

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
  auto session = state.find(id);
  if (!session) return opened();
  auto& activity = *session->activity;
  const bool same_folder = session->folder == domain::path_text::normal_form(path);
  const bool recorded = running.flag(id).has_value();

  // A shell in its own folder serves as it is: for a terminal, and for a
  // run that starts over the recorded one.
  if (same_folder && (use == SessionUse::Shell || recorded) && !activity.view().ended) {
    return session;
  }
  if (!same_folder && recorded) return std::unexpected(std::string(kBusyInAnotherFolder));

  const auto view = activity.settle(kSettleLimit, kCommandGrace, kQuietMarks,
                                    [&] { return session->master.unread_input(); });
  if (!view.ended) {
    if (view.command_running) {
      return std::unexpected(std::string(same_folder ? kCommandRunning : kBusyInAnotherFolder));
    }
    if (same_folder) return session;
    // An idle shell in another folder: hang it up as a closed terminal would.
    activity.while_alive([&] { ::kill(session->shell_pid, SIGHUP); });
  }
  // Its reader ends the old run, if any, and removes the session before a
  // new shell takes the id.
  if (!activity.wait_closed(kCloseLimit)) return std::unexpected(std::string(kShellDoesNotEnd));
  session.reset();
  return opened();
}

std::expected<void, std::string> write_to_session(PtyState& state, const std::string& id,
                                                  std::string_view bytes) {
  return state.write(id, bytes);
}

std::expected<void, std::string> resize_session(PtyState& state, const std::string& id,
                                                std::uint16_t cols, std::uint16_t rows) {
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
