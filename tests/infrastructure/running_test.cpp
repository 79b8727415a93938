#include "infrastructure/running.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using quelto_app_lib::infrastructure::running::RunningSessions;
using quelto_app_lib::infrastructure::running::RunPhase;

TEST(RunningSessions, FollowsARunFromStartToFinish) {
  RunningSessions running;
  // Marks of a session without a run change nothing.
  running.mark_command_started("a");
  EXPECT_FALSE(running.finish_command("a"));
  EXPECT_EQ(running.phase("a"), std::nullopt);

  running.start_run("a");
  EXPECT_EQ(running.phase("a"), RunPhase::Typed);
  // While the start waits for the shell's answer, a finish without a start
  // is the start's to handle.
  EXPECT_FALSE(running.finishes("a"));
  EXPECT_FALSE(running.finish_command("a"));
  EXPECT_EQ(running.phase("a"), RunPhase::Typed);
  running.mark_command_started("a");
  EXPECT_EQ(running.phase("a"), RunPhase::Running);
  running.launched("a");
  // Asked first, the entry stays.
  EXPECT_TRUE(running.finishes("a"));
  EXPECT_EQ(running.phase("a"), RunPhase::Running);
  EXPECT_TRUE(running.finish_command("a"));
  // A second finish finds nothing.
  EXPECT_FALSE(running.finishes("a"));
  EXPECT_FALSE(running.finish_command("a"));
  EXPECT_EQ(running.phase("a"), std::nullopt);
}

TEST(RunningSessions, ATypedRunNoStartWaitsForEndsWithTheNextFinish) {
  RunningSessions running;
  running.start_run("a");
  running.launched("a");
  EXPECT_TRUE(running.finish_command("a"));
  EXPECT_EQ(running.phase("a"), std::nullopt);
}

TEST(RunningSessions, AStoppedRunLastsUntilItsFinish) {
  RunningSessions running;
  EXPECT_FALSE(running.stop("a"));
  running.start_run("a");
  running.mark_command_started("a");
  running.launched("a");
  EXPECT_TRUE(running.stop("a"));
  // A command start after the stop (the interrupt came too early) keeps it
  // stopping.
  running.mark_command_started("a");
  EXPECT_EQ(running.phase("a"), RunPhase::Stopping);
  EXPECT_FALSE(running.wait_ended("a", 10ms));
  std::thread reader([&] {
    std::this_thread::sleep_for(20ms);
    running.finish_command("a");
  });
  EXPECT_TRUE(running.wait_ended("a", 5s));
  reader.join();
}

TEST(RunningSessions, EndedShellTellsOnlyWhenNoStartWaits) {
  RunningSessions running;
  EXPECT_FALSE(running.clear_ended("a"));
  running.start_run("a");
  EXPECT_FALSE(running.clear_ended("a"));
  EXPECT_EQ(running.phase("a"), std::nullopt);
  running.start_run("a");
  running.mark_command_started("a");
  EXPECT_TRUE(running.clear_ended("a"));
}

TEST(RunningSessions, StartOverAndClear) {
  RunningSessions running;
  running.start_run("a");
  running.mark_command_started("a");
  running.start_run("a");
  EXPECT_EQ(running.phase("a"), RunPhase::Typed);
  running.start_run("b");
  EXPECT_TRUE(running.clear("a"));
  EXPECT_FALSE(running.clear("a"));
  EXPECT_EQ(running.phase("b"), RunPhase::Typed);
}

}  // namespace
