/*
 * Runs queued tasks on detached worker threads that share one state block through a shared_ptr, so
 * workers may outlive the pool object. spawn adds a thread only when queued work would outnumber
 * sleeping workers and the bound allows it. A worker that finds no work for 30 seconds exits.
 * wait_idle returns once the queue is empty and no task is running.
 */
#include "platform/task_pool.hpp"

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

namespace quelto_app_lib::platform {

struct TaskPool::Shared {
  std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable idle;
  std::deque<std::function<void()>> queue;
  std::size_t threads = 0;
  std::size_t waiting = 0;
  std::size_t busy = 0;
  std::size_t max_threads = 0;
};

TaskPool::TaskPool(std::size_t max_threads) : m_shared(std::make_shared<Shared>()) {
  // Zero is raised to one so spawn can still start a worker.
  m_shared->max_threads = max_threads == 0 ? 1 : max_threads;
}

TaskPool::~TaskPool() = default;

std::expected<void, std::string> TaskPool::spawn(std::function<void()> task) {
  std::unique_lock lock(m_shared->mutex);
  // Each queued task needs a free worker; sleeping workers count as free.
  if (m_shared->queue.size() + 1 > m_shared->waiting && m_shared->threads < m_shared->max_threads) {
    ++m_shared->threads;
    lock.unlock();
    try {
      std::thread(&TaskPool::worker, m_shared).detach();
    } catch (const std::system_error& e) {
      lock.lock();
      --m_shared->threads;
      // Without any worker the task would wait for ever; with one, it waits
      // its turn.
      if (m_shared->threads == 0) {
        return std::unexpected(fmt::format("Cannot start a task: {}", e.code().message()));
      }
    }
    if (!lock.owns_lock()) lock.lock();
  }
  m_shared->queue.push_back(std::move(task));
  m_shared->work_ready.notify_one();
  return {};
}

void TaskPool::wait_idle() {
  std::unique_lock lock(m_shared->mutex);
  m_shared->idle.wait(lock, [&] { return m_shared->queue.empty() && m_shared->busy == 0; });
}

void TaskPool::worker(std::shared_ptr<Shared> shared) {
  using namespace std::chrono_literals;
  std::unique_lock lock(shared->mutex);
  for (;;) {
    ++shared->waiting;
    const bool got = shared->work_ready.wait_for(lock, 30s, [&] { return !shared->queue.empty(); });
    --shared->waiting;
    if (!got) {
      --shared->threads;
      return;
    }
    auto task = std::move(shared->queue.front());
    shared->queue.pop_front();
    ++shared->busy;
    lock.unlock();
    task();
    lock.lock();
    --shared->busy;
    // Only the last task to finish, with nothing queued, wakes idle waiters.
    if (shared->queue.empty() && shared->busy == 0) shared->idle.notify_all();
  }
}

}  // namespace quelto_app_lib::platform
