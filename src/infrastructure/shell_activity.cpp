#include "infrastructure/shell_activity.hpp"

#include <sys/eventfd.h>

#include <algorithm>

namespace quelto_app_lib::infrastructure::pty_manager {
namespace {

// The clock the shells' own times are read from.
std::int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void ShellActivity::input_written(std::string_view bytes) {
  // An interrupt is answered too, but not always (zsh lets one pass while it
  // draws its prompt): it is not waited for.
  const auto asks = std::count_if(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; });
  if (asks == 0) return;
  std::lock_guard lock(m_mutex);
  // Input for a running command is its own, unless the command leaves it.
  if (m_view.phase == Phase::Running) {
    m_typed_while_running.insert(m_typed_while_running.end(), static_cast<std::size_t>(asks), 0);
    return;
  }
  m_view.unanswered += static_cast<unsigned>(asks);
}

void ShellActivity::input_delivered() {
  const auto now = now_us();
  std::lock_guard lock(m_mutex);
  for (auto& at : m_typed_while_running) {
    if (at == 0) at = now;
  }
}

void ShellActivity::answered() {
  if (m_view.unanswered > 0) --m_view.unanswered;
}

void ShellActivity::command_started() {
  {
    std::lock_guard lock(m_mutex);
    if (m_view.phase != Phase::Running) answered();
    m_view.phase = Phase::Running;
    ++m_view.started;
  }
  m_changed.notify_all();
}

void ShellActivity::command_finished(std::int32_t exit_code, InputCheck input) {
  {
    std::lock_guard lock(m_mutex);
    for (const auto at : m_typed_while_running) {
      // A line still being written, or written after the shell looked, is
      // read by the shell, which is done with the command.
      const bool later = input.checked_at_us && (at == 0 || at >= *input.checked_at_us);
      if (input.waiting || later) ++m_view.unanswered;
    }
    m_typed_while_running.clear();
    // A finish after a start ends that command; without one it answers a
    // line that ran nothing (empty, a syntax error, an interrupt). The one
    // before the first prompt answers nothing: lines typed before it are
    // read only now.
    if (m_view.phase != Phase::Running && m_view.phase != Phase::Starting) answered();
    m_view.phase = Phase::Prompt;
    ++m_view.finished;
    m_view.last_exit_code = exit_code;
  }
  m_changed.notify_all();
}

void ShellActivity::line_dropped(std::int32_t exit_code) {
  {
    std::lock_guard lock(m_mutex);
    m_typed_while_running.clear();
    m_view.unanswered = 0;
    m_view.phase = Phase::Prompt;
    ++m_view.finished;
    m_view.last_exit_code = exit_code;
  }
  m_changed.notify_all();
}

void ShellActivity::continuation_prompt() {
  {
    std::lock_guard lock(m_mutex);
    answered();
    m_view.phase = Phase::Continuation;
    ++m_view.continued;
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

void ShellActivity::forget_unanswered() {
  std::lock_guard lock(m_mutex);
  m_view.unanswered = 0;
}

ShellActivity::View ShellActivity::view() const {
  std::lock_guard lock(m_mutex);
  return m_view;
}

ShellActivity::View ShellActivity::wait(std::chrono::milliseconds limit,
                                        const std::function<bool(const View&)>& done) {
  std::unique_lock lock(m_mutex);
  if (done) {
    m_changed.wait_for(lock, limit, [&] { return done(m_view); });
  } else {
    m_changed.wait_for(lock, limit);
  }
  return m_view;
}

void ShellActivity::wait_first_prompt(std::chrono::milliseconds limit, const std::function<bool()>& editing) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kCheck{5};
  const auto deadline = Clock::now() + limit;
  std::unique_lock lock(m_mutex);
  // The prompt's mark comes first, then the editor takes the terminal; a
  // shell may switch the terminal's modes on its own before its first prompt.
  while (!m_view.ended && Clock::now() < deadline) {
    if (m_view.phase != Phase::Starting) {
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

void ShellActivity::line_typed(std::vector<process::ProcessId> children) {
  std::lock_guard lock(m_mutex);
  m_children_before_line = std::move(children);
}

std::vector<process::ProcessId> ShellActivity::children_before_line() const {
  std::lock_guard lock(m_mutex);
  return m_children_before_line;
}

void ShellActivity::stop_requested() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  if (m_wake.valid()) ::eventfd_write(m_wake.get(), 1);
}

bool ShellActivity::take_stop() {
  if (m_wake.valid()) {
    eventfd_t ignored = 0;
    ::eventfd_read(m_wake.get(), &ignored);
  }
  std::lock_guard lock(m_mutex);
  return std::exchange(m_stop, false);
}

}  // namespace quelto_app_lib::infrastructure::pty_manager
