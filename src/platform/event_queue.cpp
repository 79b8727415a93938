/*
 * Implements the batching queue behind EventQueue. push writes each event into the text of the
 * open batch under the mutex, and may first wait on m_drained until the backlog falls below its
 * bound. take_batch closes the front batch with "]", marks it in flight and wakes waiting
 * producers. batch_done clears the in-flight flag so the next waiting batch can be announced. The
 * wake callback always runs outside the lock, and m_wake_pending stops a second wake from being
 * requested before take_batch runs.
 */
#include "platform/event_queue.hpp"

#include <utility>

namespace quelto_app_lib::platform {

EventQueue::EventQueue(std::size_t batch_bytes, std::size_t backlog_bytes)
    : m_batch_bytes(batch_bytes), m_backlog_bytes(backlog_bytes) {}

void EventQueue::set_wake(std::function<void()> wake) {
  std::lock_guard lock(m_mutex);
  m_wake = std::move(wake);
}

// The callback is copied before unlocking so that it stays alive even if set_wake replaces m_wake
// meanwhile. The lock is dropped so that the callback may itself call back into the queue.
void EventQueue::wake_if_needed(std::unique_lock<std::mutex>& lock) {
  if (m_in_flight || m_wake_pending || m_batches.empty() || !m_wake) return;
  m_wake_pending = true;
  auto wake = m_wake;
  lock.unlock();
  wake();
  lock.lock();
}

void EventQueue::push(std::string_view event, bool may_block) { push({event}, may_block); }

void EventQueue::push(std::initializer_list<std::string_view> event_parts, bool may_block) {
  std::size_t size = 0;
  for (const auto part : event_parts) size += part.size();
  std::unique_lock lock(m_mutex);
  if (may_block) {
    // With the shell's 8 MiB bound, a producer that may block waits once 8 MiB of event text is
    // queued; take_batch's notify_all lets it re-check.
    m_drained.wait(lock, [&] { return m_bytes < m_backlog_bytes; });
  }
  // An event joins the last batch while that stays under the bound; a batch
  // always holds at least one.
  if (m_batches.empty() || m_batches.back().text.size() + size >= m_batch_bytes) {
    m_batches.push_back(Batch{.text = "[", .bytes = 0});
  } else {
    m_batches.back().text += ',';
  }
  auto& batch = m_batches.back();
  for (const auto part : event_parts) batch.text.append(part);
  batch.bytes += size;
  m_bytes += size;
  wake_if_needed(lock);
}

std::optional<std::string> EventQueue::take_batch() {
  std::unique_lock lock(m_mutex);
  // Cleared even when nothing is returned, so the next push or batch_done can request a fresh
  // wake.
  m_wake_pending = false;
  if (m_in_flight || m_batches.empty()) return std::nullopt;
  Batch batch = std::move(m_batches.front());
  m_batches.pop_front();
  batch.text += ']';
  // bytes counts only event text, not brackets or commas, so m_bytes drops by exactly what push
  // added.
  m_bytes -= batch.bytes;
  m_in_flight = true;
  m_drained.notify_all();
  return std::move(batch.text);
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
