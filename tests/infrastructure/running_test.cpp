#include "infrastructure/running.hpp"

#include <gtest/gtest.h>

namespace {

using quelto_app_lib::infrastructure::running::RunningSessions;

TEST(RunningSessions, FollowsARunFromStartToFinish) {
  RunningSessions running;
  // Marks of a session without a run change nothing.
  running.mark_command_started("a");
  EXPECT_FALSE(running.finish_command("a"));
  EXPECT_EQ(running.flag("a"), std::nullopt);

  running.start_run("a");
  EXPECT_EQ(running.flag("a"), false);
  // The first prompt of a new shell reports a finish before any start.
  EXPECT_FALSE(running.finish_command("a"));
  EXPECT_EQ(running.flag("a"), false);
  running.mark_command_started("a");
  EXPECT_EQ(running.flag("a"), true);
  EXPECT_TRUE(running.finish_command("a"));
  // A second finish finds nothing.
  EXPECT_FALSE(running.finish_command("a"));
  EXPECT_EQ(running.flag("a"), std::nullopt);
}

TEST(RunningSessions, StartOverAndClear) {
  RunningSessions running;
  running.start_run("a");
  running.mark_command_started("a");
  running.start_run("a");
  EXPECT_EQ(running.flag("a"), false);
  running.start_run("b");
  EXPECT_TRUE(running.clear("a"));
  EXPECT_FALSE(running.clear("a"));
  EXPECT_EQ(running.flag("b"), false);
}

}  // namespace
