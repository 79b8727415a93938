#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quelto_app_lib::platform {

// Events on their way to the page. Producers append serialised events; the
// main thread takes them in batches, one batch in flight at a time, and the
// next batch goes only when the page has finished the previous one. A producer
// off the main thread waits while the backlog is over its bound, so a flood of
// output slows its source instead of the window or the memory.
//
// Each event is written straight into the text of the batch that will carry
// it, so a flood of small events costs one copy each and no allocation of its
// own.
class EventQueue {
 public:
  EventQueue(std::size_t batch_bytes, std::size_t backlog_bytes);

  // Called (from any thread, without the queue's lock) when events wait and
  // no flush is scheduled or in flight.
  void set_wake(std::function<void()> wake);

  void push(std::string_view event, bool may_block);
  // One event given in pieces, written one after the other.
  void push(std::initializer_list<std::string_view> event_parts, bool may_block);

  // A JSON array of the next events (at least one, at most about batch_bytes),
  // or nothing when the queue is empty or a batch is still in flight.
  std::optional<std::string> take_batch();

  // The page has handled the batch in flight.
  void batch_done();

  std::size_t backlog() const;

 private:
  struct Batch {
    std::string text;       // "[" and the events so far, comma-separated
    std::size_t bytes = 0;  // of the events alone
  };

  void wake_if_needed(std::unique_lock<std::mutex>& lock);

  const std::size_t m_batch_bytes;
  const std::size_t m_backlog_bytes;
  mutable std::mutex m_mutex;
  std::condition_variable m_drained;
  std::deque<Batch> m_batches;
  std::size_t m_bytes = 0;
  bool m_in_flight = false;
  bool m_wake_pending = false;
  std::function<void()> m_wake;
};

}  // namespace quelto_app_lib::platform
