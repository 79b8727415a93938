/*
 * Tests process::start, which launches a child and hands back pipes for its output and error
 * together with a shared child handle whose wait and try_wait reap it. The cases cover exit codes,
 * a missing program reported as an error by start rather than as exit code 127, signals, the
 * child's own session and descriptors, and concurrent waiting.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "infrastructure/process/spawn.hpp"
#include "support/children.hpp"
#include "support/test_env.hpp"

namespace {

namespace process = quelto_app_lib::infrastructure::process;
using namespace std::chrono_literals;

// End of file and a read error both end the loop, so an error returns whatever text was read so
// far.
std::string read_all(const process::Fd& fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const auto n = ::read(fd.get(), buffer, sizeof buffer);
    if (n <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

process::SpawnOptions shell(const std::string& script) {
  process::SpawnOptions options;
  options.argv = {"sh", "-c", script};
  return options;
}

TEST(SpawnStart, HandsBackBothPipes) {
  auto started = process::start(shell("echo out; echo err >&2; exit 3"));
  ASSERT_TRUE(started.has_value()) << started.error();
  EXPECT_EQ(read_all(started->out), "out\n");
  EXPECT_EQ(read_all(started->err), "err\n");
  const auto status = started->child->wait();
  // The script's exit 3 comes back as the status code.
  EXPECT_EQ(status.code, 3);
  // Asking again answers the same status instead of failing on a reaped child.
  const auto again = started->child->try_wait();
  ASSERT_TRUE(again.has_value());
  ASSERT_TRUE(again->has_value());
  EXPECT_EQ((*again)->code, 3);
  // No zombie remains, so wait did the reaping and the later try_wait left nothing behind.
  EXPECT_TRUE(quelto_test::zombie_children().empty());
}

TEST(SpawnStart, TellsAMissingProgramFromExitStatus127) {
  auto options = shell("");
  // Executed directly, a missing path makes start itself fail with the errno text.
  options.argv = {"/nonexistent/quelto-no-such-program"};
  const auto started = process::start(options);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), "No such file or directory");

  // Through sh -c the shell does start, so the missing command shows only as exit code 127.
  auto shell_not_found = process::start(shell("quelto-no-such-program-either"));
  ASSERT_TRUE(shell_not_found.has_value());
  EXPECT_EQ(shell_not_found->child->wait().code, 127);
}

TEST(SpawnStart, ReportsRunningThenSignal) {
  auto options = shell("exec sleep 30");
  options.stdout_mode = process::Output::Discard;
  options.stderr_mode = process::Output::Discard;
  auto started = process::start(options);
  ASSERT_TRUE(started.has_value());
  // With Discard there is no output pipe, so out holds no valid descriptor.
  EXPECT_FALSE(started->out.valid());
  const auto running = started->child->try_wait();
  ASSERT_TRUE(running.has_value());
  // An engaged outer result with an empty inner value means the child is still running.
  EXPECT_FALSE(running->has_value());
  ::kill(started->child->pid(), SIGKILL);
  EXPECT_EQ(started->child->wait().signal, SIGKILL);
}

TEST(SpawnStart, GivesTheChildItsOwnSessionAndOnlyThreeDescriptors) {
  process::SpawnOptions options;
  options.argv = {"cat", "/proc/self/stat"};
  auto started = process::start(options);
  ASSERT_TRUE(started.has_value());
  const auto stat = read_all(started->out);
  started->child->wait();
  // "pid (cat) state ppid pgrp session ..."
  const auto pid = std::to_string(started->child->pid());
  // Skips the ')' closing the command name and the following space; for "123 (cat) S 1 123 123",
  // the next fields read as state S, ppid 1, pgrp 123 and session 123.
  const auto fields = stat.substr(stat.find(')') + 2);
  std::istringstream in(fields);
  std::string state, ppid, pgrp, session;
  in >> state >> ppid >> pgrp >> session;
  // start made the child a session leader, so its session id equals its pid.
  EXPECT_EQ(session, pid);

  // 0, 1 and 2, and the folder that ls itself opens.
  options.argv = {"ls", "/proc/self/fd"};
  auto listing = process::start(options);
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(read_all(listing->out), "0\n1\n2\n3\n");
  listing->child->wait();
}

TEST(SpawnStart, WaitAndTryWaitShareOneReaping) {
  auto options = shell("sleep 0.2");
  auto started = process::start(options);
  ASSERT_TRUE(started.has_value());
  auto child = started->child;
  // The waiter blocks in wait while this thread polls try_wait; both must see the same ending
  // without either failing on a child the other already reaped.
  std::thread waiter([child] { child->wait(); });
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    const auto status = child->try_wait();
    ASSERT_TRUE(status.has_value()) << status.error();
    ended = status->has_value();
    std::this_thread::sleep_for(5ms);
  }
  waiter.join();
  EXPECT_TRUE(ended);
  // After the join, wait still returns the stored status.
  EXPECT_EQ(child->wait().code, 0);
}

}  // namespace
