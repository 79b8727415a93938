#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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
};

// Which shells a session may run.
enum class ShellSearch { ZshThenBash, BashOnly };

// Every terminal session by session id. A session stays until its shell
// ends; its reader then removes it, so the next use starts a new shell.
class PtyState {
 public:
  bool contains(const std::string& id) const;
  void store(const std::string& id, std::shared_ptr<PtySession> session);

  // Removes the session of `id` when it is still `session`, not a newer one.
  void forget(const std::string& id, const std::weak_ptr<PtySession>& session);

  // Writes all bytes into the session's shell, with the lock held for the
  // whole write. Nothing happens for an unknown id.
  std::expected<void, std::string> write(const std::string& id, std::string_view bytes) const;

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

std::expected<void, std::string> write_to_session(PtyState& state, const std::string& id,
                                                  std::string_view bytes);

std::expected<void, std::string> resize_session(PtyState& state, const std::string& id,
                                                std::uint16_t cols, std::uint16_t rows);

// "/usr/bin/zsh" when that path exists, else "/bin/zsh" when it exists.
std::optional<std::string> find_zsh();

}  // namespace quelto_app_lib::infrastructure::pty_manager
