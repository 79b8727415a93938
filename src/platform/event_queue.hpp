#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace quelto_app_lib::platform {

// Events on their way to the page. Producers append serialised events; the
// main thread takes them in batches, one batch in flight at a time, and the
// next batch goes only when the page has finished the previous one. A producer
// off the main thread waits while the backlog is over its bound, so a flood of
// output slows its source instead of the window or the memory.
class EventQueue {
 public:
  EventQueue(std::size_t batch_bytes, std::size_t backlog_bytes);

  // Called (from any thread, without the queue's lock) when events wait and
  // no flush is scheduled or in flight.
  void set_wake(std::function<void()> wake);

  void push(std::string event, bool may_block);

  // A JSON array of the next events (at least one, at most about batch_bytes),
  // or nothing when the queue is empty or a batch is still in flight.
  std::optional<std::string> take_batch();

  // The page has handled the batch in flight.
  void batch_done();

  std::size_t backlog() const;

 private:
  void wake_if_needed(std::unique_lock<std::mutex>& lock);

  const std::size_t m_batch_bytes;
  const std::size_t m_backlog_bytes;
  mutable std::mutex m_mutex;
  std::condition_variable m_drained;
  std::deque<std::string> m_events;
  std::size_t m_bytes = 0;
  bool m_in_flight = false;
  bool m_wake_pending = false;
  std::function<void()> m_wake;
};

}  // namespace quelto_app_lib::platform
