/*
 * Tests waiting on a child started in a pseudo-terminal, with each ChildWatch method. A shell is
 * started, the watch's descriptor is polled until readable, and reap() must give the shell's
 * status, mapped by shell_exit_code. Afterwards the process must no longer exist. A plain test
 * checks shell_exit_code's rules.
 */
#include "infrastructure/process/child_watch.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include "infrastructure/terminal/pseudo_terminal.hpp"

namespace {

namespace process = quelto_app_lib::infrastructure::process;
namespace terminal = quelto_app_lib::infrastructure::terminal;

// Each test runs once per watch method, PidFd and WaiterThread.
class ChildWatchMethods : public testing::TestWithParam<process::ChildWatch::Method> {};

TEST_P(ChildWatchMethods, TellsTheEndAndReapsWithTheShellsStatus) {
  struct Case {
    std::string script;
    int code;
  };
  // 128 + 15 is the shell convention for death by SIGTERM.
  for (const auto& c : {Case{"exit 7", 7}, Case{"kill -TERM $$", 128 + 15}, Case{"true", 0}}) {
    auto pty = terminal::PseudoTerminal::open({80, 24});
    ASSERT_TRUE(pty) << pty.error();
    process::SpawnOptions options;
    options.argv = {"/bin/sh", "-c", c.script};
    const auto pid = process::start_in_terminal(options, pty->slave_path());
    ASSERT_TRUE(pid) << pid.error();
    auto watch = *process::ChildWatch::open(*pid, GetParam());
    // Waits up to 10 seconds for the descriptor to become readable, which marks the child's end.
    pollfd pfd{watch.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 10000), 1);
    EXPECT_EQ(process::shell_exit_code(watch.reap()), c.code) << c.script;
    // Reaped: the process is gone, not a zombie.
    EXPECT_NE(::kill(*pid, 0), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, ChildWatchMethods,
                         testing::Values(process::ChildWatch::Method::PidFd,
                                         process::ChildWatch::Method::WaiterThread),
                         [](const auto& info) {
                           return info.param == process::ChildWatch::Method::PidFd
                                      ? "PidFd"
                                      : "WaiterThread";
                         });

// With neither field set the result is -1, a signal s gives 128 + s (2 gives 130), and a code wins
// over a signal.
TEST(ShellExitCode, CodeSignalOrUnknown) {
  process::ExitStatus status;
  EXPECT_EQ(process::shell_exit_code(status), -1);
  status.signal = 2;
  EXPECT_EQ(process::shell_exit_code(status), 130);
  status.code = 3;
  EXPECT_EQ(process::shell_exit_code(status), 3);
}

}  // namespace
