#include "infrastructure/shell_activity.hpp"

#include <algorithm>

namespace quelto_app_lib::infrastructure::pty_manager {

void ShellActivity::input_written(std::string_view bytes) {
  if (bytes.find_first_of("\r\n\x03\x04") == std::string_view::npos) return;
  std::lock_guard lock(m_mutex);
  m_view.input_pending = true;
  if (bytes.find('\x03') != std::string_view::npos) m_interrupted = true;
}

void ShellActivity::command_started() {
  {
    std::lock_guard lock(m_mutex);
    m_view.command_running = true;
    ++m_marks;
  }
  m_changed.notify_all();
}

void ShellActivity::command_finished() {
  {
    std::lock_guard lock(m_mutex);
    m_view.command_running = false;
    ++m_marks;
  }
  m_changed.notify_all();
}

void ShellActivity::shell_ended() {
  {
    std::lock_guard lock(m_mutex);
    m_view.ended = true;
  }
  m_changed.notify_all();
}

void ShellActivity::reader_closed() {
  {
    std::lock_guard lock(m_mutex);
    m_view.ended = true;
    m_view.closed = true;
  }
  m_changed.notify_all();
}

ShellActivity::View ShellActivity::view() const {
  std::lock_guard lock(m_mutex);
  return m_view;
}

ShellActivity::View ShellActivity::settle(std::chrono::milliseconds limit,
                                          std::chrono::milliseconds grace,
                                          std::chrono::milliseconds quiet,
                                          const std::function<std::size_t()>& unread_input) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kReadCheck{10};
  const auto deadline = Clock::now() + limit;
  std::unique_lock lock(m_mutex);
  if (!m_view.input_pending || m_view.ended) return m_view;
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  };
  while (!m_view.ended && left().count() > 0) {
    // Read by the shell, or by the program that runs in it.
    while (!m_view.ended && left().count() > 0) {
      lock.unlock();
      const bool read = unread_input() == 0;
      lock.lock();
      if (read) break;
      m_changed.wait_for(lock, std::min(kReadCheck, left()));
    }
    while (!m_view.ended && left().count() > 0) {
      const auto seen = m_marks;
      if (!m_changed.wait_for(lock, std::min(quiet, left()),
                              [&] { return m_marks != seen || m_view.ended; })) {
        break;
      }
    }
    if (!m_view.command_running || m_view.ended) break;
    // A command runs: one the input started may end at once, one it
    // interrupted may take a while. When it ends, input it left unread
    // goes to the shell: wait for that too.
    if (!m_changed.wait_for(lock, std::min(m_interrupted ? left() : grace, left()),
                            [&] { return !m_view.command_running || m_view.ended; })) {
      break;
    }
    m_interrupted = false;
  }
  m_view.input_pending = false;
  m_interrupted = false;
  return m_view;
}

void ShellActivity::wait_first_prompt(std::chrono::milliseconds limit,
                                      const std::function<bool()>& editing) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kCheck{5};
  const auto deadline = Clock::now() + limit;
  std::unique_lock lock(m_mutex);
  if (m_marks > 0) return;
  // The prompt's mark comes first, then the editor takes the terminal; a
  // shell may switch the terminal's modes on its own before its first prompt.
  while (!m_view.ended && Clock::now() < deadline) {
    if (m_marks > 0) {
      lock.unlock();
      const bool ready = editing();
      lock.lock();
      if (ready) return;
    }
    m_changed.wait_for(lock, kCheck);
  }
}

bool ShellActivity::wait_closed(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, limit, [&] { return m_view.closed; });
}

}  // namespace quelto_app_lib::infrastructure::pty_manager
