#include "infrastructure/shell_activity.hpp"

namespace quelto_app_lib::infrastructure::pty_manager {

void ShellActivity::input_written(std::string_view bytes) {
  if (bytes.find_first_of("\r\n\x03\x04") == std::string_view::npos) return;
  std::lock_guard lock(m_mutex);
  m_view.input_pending = true;
}

void ShellActivity::command_started() {
  {
    std::lock_guard lock(m_mutex);
    m_view.command_running = true;
    m_view.input_pending = false;
  }
  m_changed.notify_all();
}

void ShellActivity::command_finished() {
  {
    std::lock_guard lock(m_mutex);
    m_view.command_running = false;
    m_view.input_pending = false;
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

ShellActivity::View ShellActivity::settle(std::chrono::milliseconds limit, std::chrono::milliseconds grace) {
  std::unique_lock lock(m_mutex);
  if (!m_view.input_pending || m_view.ended) return m_view;
  m_changed.wait_for(lock, limit, [&] { return !m_view.input_pending || m_view.ended; });
  if (m_view.command_running && !m_view.input_pending) {
    m_changed.wait_for(lock, grace, [&] { return !m_view.command_running || m_view.ended; });
  }
  return m_view;
}

bool ShellActivity::wait_closed(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, limit, [&] { return m_view.closed; });
}

}  // namespace quelto_app_lib::infrastructure::pty_manager
