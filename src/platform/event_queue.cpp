#include "platform/event_queue.hpp"

namespace quelto_app_lib::platform {

EventQueue::EventQueue(std::size_t batch_bytes, std::size_t backlog_bytes)
    : m_batch_bytes(batch_bytes), m_backlog_bytes(backlog_bytes) {}

void EventQueue::set_wake(std::function<void()> wake) {
  std::lock_guard lock(m_mutex);
  m_wake = std::move(wake);
}

void EventQueue::wake_if_needed(std::unique_lock<std::mutex>& lock) {
  if (m_in_flight || m_wake_pending || m_events.empty() || !m_wake) return;
  m_wake_pending = true;
  auto wake = m_wake;
  lock.unlock();
  wake();
  lock.lock();
}

void EventQueue::push(std::string event, bool may_block) {
  std::unique_lock lock(m_mutex);
  if (may_block) {
    m_drained.wait(lock, [&] { return m_bytes < m_backlog_bytes; });
  }
  m_bytes += event.size();
  m_events.push_back(std::move(event));
  wake_if_needed(lock);
}

std::optional<std::string> EventQueue::take_batch() {
  std::unique_lock lock(m_mutex);
  m_wake_pending = false;
  if (m_in_flight || m_events.empty()) return std::nullopt;
  std::string batch = "[";
  std::size_t taken = 0;
  while (!m_events.empty() &&
         (taken == 0 || batch.size() + m_events.front().size() < m_batch_bytes)) {
    if (taken++) batch += ',';
    batch += m_events.front();
    m_bytes -= m_events.front().size();
    m_events.pop_front();
  }
  batch += ']';
  m_in_flight = true;
  m_drained.notify_all();
  return batch;
}

void EventQueue::batch_done() {
  std::unique_lock lock(m_mutex);
  m_in_flight = false;
  wake_if_needed(lock);
}

std::size_t EventQueue::backlog() const {
  std::lock_guard lock(m_mutex);
  return m_bytes;
}

}  // namespace quelto_app_lib::platform
