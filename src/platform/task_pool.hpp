#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace quelto_app_lib::platform {

// The pool for blocking work of the asynchronous commands. Threads are made on
// demand up to a bound and leave again after a while without work, so a long
// wait (an editor watch, a Storybook start) never holds up a git listing.
class TaskPool {
 public:
  explicit TaskPool(std::size_t max_threads = 64);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  // Worker threads are detached and hold the pool's state alive themselves.
  ~TaskPool();

  // Queues the task; fails, without queueing it, only when no worker runs
  // and none can be started (the system is out of threads).
  std::expected<void, std::string> spawn(std::function<void()> task);

  // Blocks until no task is queued or running (used by the headless runner).
  void wait_idle();

 private:
  struct Shared;
  static void worker(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> m_shared;
};

}  // namespace quelto_app_lib::platform
