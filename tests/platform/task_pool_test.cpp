/*
 * Checks TaskPool: a task blocked on a shared future must not keep a later task from running, and
 * a pool of two must still run all hundred tasks before wait_idle returns.
 */
#include "platform/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

using quelto_app_lib::platform::TaskPool;

TEST(TaskPool, ABlockedTaskDoesNotHoldUpTheNext) {
  TaskPool pool(8);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> done{0};
  pool.spawn([released, &done] {
    released.wait();
    ++done;
  });
  std::promise<void> second;
  pool.spawn([&] { second.set_value(); });
  // The first task is still blocked here, so the second can only have run on another thread.
  EXPECT_EQ(second.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  release.set_value();
  pool.wait_idle();
  EXPECT_EQ(done, 1);
}

TEST(TaskPool, RunsEveryTaskWithABoundedNumberOfThreads) {
  TaskPool pool(2);
  std::atomic<int> done{0};
  for (int i = 0; i < 100; ++i) pool.spawn([&] { ++done; });
  pool.wait_idle();
  EXPECT_EQ(done, 100);
}

}  // namespace
