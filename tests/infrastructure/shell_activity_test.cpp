#include "infrastructure/shell_activity.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using quelto_app_lib::infrastructure::pty_manager::ShellActivity;
using Phase = ShellActivity::Phase;
using namespace std::chrono_literals;

// One step of what reaches a session: input written, or a mark of its shell.
struct Step {
  enum Kind { Input, Started, Finished, FinishedWithInputLeft, FinishedLookedAt, Continued, Dropped } kind;
  std::string input = {};
  // FinishedLookedAt: the shell looked at its input this many microseconds
  // after the lines typed so far were written.
  std::int64_t looked_after_us = 0;
};

struct Case {
  std::string name;
  std::vector<Step> steps;
  Phase phase;
  unsigned unanswered;
};

class Answers : public testing::TestWithParam<Case> {};

TEST_P(Answers, FollowThePromptAndTheLinesItOwes) {
  const auto& c = GetParam();
  ShellActivity activity;
  // Every case starts at a prompt.
  activity.command_finished(0);
  std::int64_t written_at = 0;
  for (const auto& step : c.steps) {
    switch (step.kind) {
      case Step::Input:
        activity.input_written(step.input);
        activity.input_delivered();
        written_at = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
        break;
      case Step::Started:
        activity.command_started();
        break;
      case Step::Finished:
        activity.command_finished(0);
        break;
      case Step::FinishedWithInputLeft:
        activity.command_finished(0, {std::nullopt, true});
        break;
      case Step::FinishedLookedAt:
        activity.command_finished(0, {written_at + step.looked_after_us, false});
        break;
      case Step::Continued:
        activity.continuation_prompt();
        break;
      case Step::Dropped:
        activity.line_dropped(130);
        break;
    }
  }
  const auto view = activity.view();
  EXPECT_EQ(view.phase, c.phase);
  EXPECT_EQ(view.unanswered, c.unanswered);
}

const Step kStarted{Step::Started};
const Step kFinished{Step::Finished};
const Step kFinishedWithInputLeft{Step::FinishedWithInputLeft};
const Step kContinued{Step::Continued};
const Step kDropped{Step::Dropped};
Step typed(std::string text) { return Step{Step::Input, std::move(text)}; }
Step finished_looked_at(std::int64_t after_us) { return Step{Step::FinishedLookedAt, {}, after_us}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, Answers,
    testing::Values(
        // A slow hook: the line is read, its start not reported yet.
        Case{"LineNotAnsweredYet", {typed("sleep 30\r")}, Phase::Prompt, 1},
        Case{"CommandStarted", {typed("sleep 30\r"), kStarted}, Phase::Running, 0},
        Case{"QuickCommandEnded", {typed("ls\r"), kStarted, kFinished}, Phase::Prompt, 0},
        Case{"EmptyLineAnsweredByAPrompt", {typed("\r"), kFinished}, Phase::Prompt, 0},
        Case{"UnfinishedLine", {typed("for i in 1 2; do\r"), kContinued}, Phase::Continuation, 0},
        Case{"InterruptAtTheContinuation",
             {typed("echo 'a\r"), kContinued, typed("\x03"), kFinished},
             Phase::Prompt,
             0},
        // Input for a running program is its own; and without a line end it
        // asks for nothing.
        Case{"InputOfARunningCommand", {typed("x\r"), kStarted, typed("y\r\x03")}, Phase::Running, 0},
        Case{"InterruptIsNotWaitedFor", {typed("ls\x03")}, Phase::Prompt, 0},
        // A line typed while a command ran, left in the terminal when it
        // ended, goes to the shell.
        Case{"LineLeftByACommand",
             {typed("x\r"), kStarted, typed("y\r"), kFinishedWithInputLeft},
             Phase::Prompt,
             1},
        // The shell's own check: a line typed before it looked, and not
        // waiting then, was the command's; one typed after it is the shell's.
        Case{"LineTakenByTheCommand",
             {typed("x\r"), kStarted, typed("y\r"), finished_looked_at(1'000'000)},
             Phase::Prompt,
             0},
        Case{"LineTypedAfterTheShellLooked",
             {typed("x\r"), kStarted, typed("y\r"), finished_looked_at(-1'000'000)},
             Phase::Prompt,
             1},
        Case{"HalfTypedLine", {typed("ls -l")}, Phase::Prompt, 0},
        Case{"TwoLinesAtOnce", {typed("a\rb\r"), kStarted}, Phase::Running, 1},
        // An interrupt that cut the shell's report short dropped the line,
        // and whatever was typed before it.
        Case{"DroppedWhileRunning", {typed("x\r"), kStarted, typed("y\r"), kDropped}, Phase::Prompt, 0},
        Case{"DroppedBeforeAnAnswer", {typed("a\rb\r"), kDropped}, Phase::Prompt, 0}),
    [](const auto& info) { return info.param.name; });

TEST(ShellActivity, WaitsForAnAnswerOrTheLimit) {
  ShellActivity activity;
  std::thread reader([&] {
    std::this_thread::sleep_for(20ms);
    activity.command_finished(3);
  });
  const auto view = activity.wait(5s, [](const auto& v) { return v.finished > 0; });
  reader.join();
  EXPECT_EQ(view.phase, Phase::Prompt);
  EXPECT_EQ(view.last_exit_code, 3);
  EXPECT_EQ(activity.wait(1ms, [](const auto& v) { return v.started > 0; }).started, 0u);
}

TEST(ShellActivity, EndAndClose) {
  ShellActivity activity;
  EXPECT_FALSE(activity.wait_closed(0ms));
  EXPECT_TRUE(activity.while_alive([] {}));
  activity.reader_closed();
  EXPECT_TRUE(activity.wait_closed(0ms));
  EXPECT_FALSE(activity.while_alive([] {}));
}

TEST(ShellActivity, AStopIsTakenOnce) {
  ShellActivity activity;
  EXPECT_FALSE(activity.take_stop());
  activity.stop_requested();
  EXPECT_TRUE(activity.take_stop());
  EXPECT_FALSE(activity.take_stop());
}

// The mark of the first prompt answers nothing: a line typed before it is
// read only then.
TEST(ShellActivity, TheFirstPromptAnswersNoLine) {
  ShellActivity activity;
  activity.input_written("read -r x\r");
  activity.command_finished(0);
  EXPECT_EQ(activity.view().phase, Phase::Prompt);
  EXPECT_EQ(activity.view().unanswered, 1u);
  activity.command_started();
  EXPECT_EQ(activity.view().unanswered, 0u);
}

}  // namespace
