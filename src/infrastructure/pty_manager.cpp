#include "infrastructure/pty_manager.hpp"

#include <filesystem>
#include <system_error>
#include <thread>

#include "base/fatal.hpp"
#include "infrastructure/process/child_watch.hpp"
#include "infrastructure/process/spawn.hpp"
#include "infrastructure/session_reader.hpp"
#include "infrastructure/terminal/startup_files.hpp"

namespace quelto_app_lib::infrastructure::pty_manager {

bool PtyState::contains(const std::string& id) const {
  std::lock_guard lock(m_mutex);
  return m_sessions.contains(id);
}

void PtyState::store(const std::string& id, std::shared_ptr<PtySession> session) {
  std::lock_guard lock(m_mutex);
  m_sessions[id] = std::move(session);
}

void PtyState::forget(const std::string& id, const std::weak_ptr<PtySession>& session) {
  std::shared_ptr<PtySession> removed;
  {
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end() || it->second != session.lock()) return;
    removed = std::move(it->second);
    m_sessions.erase(it);
  }
  // Closing the master hangs the terminal up for whatever still holds it.
  removed.reset();
}

template <class Fn>
std::expected<void, std::string> PtyState::with_session(const std::string& id, Fn&& fn) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_sessions.find(id);
  if (it == m_sessions.end()) return {};
  return fn(*it->second);
}

std::expected<void, std::string> PtyState::write(const std::string& id,
                                                 std::string_view bytes) const {
  return with_session(id, [&](const PtySession& s) { return s.writer.write_all(bytes); });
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
  process::ChildWatch watch(*pid);

  auto session = std::make_shared<PtySession>(
      PtySession{terminal::TerminalWriter(std::move(*writer)), std::move(*master)});
  state.store(id, session);
  try {
    std::thread(read_session_output, std::ref(app), std::move(*reader), id,
                std::weak_ptr<PtySession>(session), std::move(watch))
        .detach();
  } catch (const std::system_error& e) {
    fatal(std::string("cannot start the reader thread of a terminal session: ") + e.what());
  }
  return {};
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
