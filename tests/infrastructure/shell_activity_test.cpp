#include "infrastructure/shell_activity.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using quelto_app_lib::infrastructure::pty_manager::ShellActivity;
using namespace std::chrono_literals;

enum class Step { Started, Finished, Ended };

// What the shell does after the input, as its reader reports it, and what
// a waiting call then sees.
struct Case {
  std::string name;
  std::string input;
  std::vector<Step> answer;
  bool command_running;
  bool ended;
};

class Settle : public testing::TestWithParam<Case> {};

TEST_P(Settle, WaitsForTheShellsAnswerToInput) {
  const auto& c = GetParam();
  ShellActivity activity;
  activity.input_written(c.input);
  std::thread reader([&] {
    for (const auto step : c.answer) {
      std::this_thread::sleep_for(20ms);
      if (step == Step::Started) activity.command_started();
      if (step == Step::Finished) activity.command_finished();
      if (step == Step::Ended) activity.shell_ended();
    }
  });
  // Bounds far above the steps' pace: a case that needs them waits for its
  // answer, and only the one that never comes runs into the grace.
  const auto view = activity.settle(5s, 300ms, 100ms, [] { return std::size_t{0}; });
  reader.join();
  EXPECT_EQ(view.command_running, c.command_running);
  EXPECT_EQ(view.ended, c.ended);
  EXPECT_FALSE(view.input_pending && !view.ended);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Settle,
    testing::Values(
        Case{"EmptyLineAnsweredByAPrompt", "\r", {Step::Finished}, false, false},
        Case{"QuickCommandEnds", "ls\r", {Step::Started, Step::Finished}, false, false},
        Case{"ExitEndsTheShell", "exit\r", {Step::Started, Step::Ended}, true, true},
        Case{"EndOfInputEndsTheShell", "\x04", {Step::Ended}, false, true},
        Case{"InterruptEndsTheCommand", "\x03", {Step::Finished}, false, false},
        Case{"LongCommandKeepsRunning", "sleep 30\r", {Step::Started}, true, false}),
    [](const auto& info) { return info.param.name; });

// `exit` typed just after a command: that command's mark has come, but the
// shell reads `exit` only later, longer than a pause of its marks lasts.
TEST(ShellActivity, MarksBeforeTheInputIsReadAnswerNothing) {
  ShellActivity activity;
  activity.command_started();
  activity.input_written("exit\r");
  activity.command_finished();
  std::atomic<std::size_t> unread{5};
  std::thread shell([&] {
    std::this_thread::sleep_for(250ms);
    unread = 0;
    std::this_thread::sleep_for(10ms);
    activity.command_started();
    std::this_thread::sleep_for(20ms);
    activity.shell_ended();
  });
  const auto view = activity.settle(5s, 300ms, 100ms, [&] { return unread.load(); });
  shell.join();
  EXPECT_TRUE(view.ended);
}

// `exit` typed while a command runs that does not read it: the shell
// reads it when the command has ended.
TEST(ShellActivity, InputLeftByACommandIsReadByTheShell) {
  ShellActivity activity;
  activity.command_started();
  activity.input_written("exit\r");
  std::atomic<std::size_t> unread{5};
  std::thread shell([&] {
    std::this_thread::sleep_for(200ms);
    activity.command_finished();
    std::this_thread::sleep_for(20ms);
    unread = 0;
    activity.command_started();
    std::this_thread::sleep_for(20ms);
    activity.shell_ended();
  });
  const auto view = activity.settle(5s, 100ms, 50ms, [&] { return unread.load(); });
  shell.join();
  EXPECT_TRUE(view.ended);
}

TEST(ShellActivity, InputWithoutALineEndIsNotWaitedFor) {
  ShellActivity activity;
  activity.input_written("ls -l");
  EXPECT_FALSE(activity.view().input_pending);
  EXPECT_FALSE(activity.wait_closed(0ms));
  activity.reader_closed();
  EXPECT_TRUE(activity.wait_closed(0ms));
  EXPECT_FALSE(activity.while_alive([] {}));
}

}  // namespace
