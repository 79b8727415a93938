#include "infrastructure/line_processes.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace process = quelto_app_lib::infrastructure::process;
using quelto_app_lib::infrastructure::pty_manager::LineProcesses;
using quelto_app_lib::infrastructure::pty_manager::ShellChildren;
using namespace std::chrono_literals;

pid_t spawn_sh(const std::string& script) {
  const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  return pid;
}

// Scans until the line counts `count` processes, at most a few seconds.
bool scan_until(LineProcesses& line, ShellChildren children, std::size_t count) {
  for (int k = 0; k < 500; ++k) {
    line.scan(children);
    if (line.size() == count) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// This test's process stands for the shell: a child from before the line is
// the user's own; the line's child, and what it started in a session of its
// own, are followed, also once orphaned; a stop's kill ends them.
TEST(LineProcesses, FollowsTheLineAcrossSessionsButNotTheUsersOwn) {
  const pid_t users = spawn_sh("exec sleep 30");
  const auto before = process::children_of(::getpid());
  ASSERT_EQ(before.size(), 1u);
  LineProcesses line(::getpid(), before);

  const pid_t launcher = spawn_sh("setsid sleep 31 & exec sleep 32");
  // The launcher and the server it started in a session of its own.
  ASSERT_TRUE(scan_until(line, ShellChildren::OfTheLine, 2));
  // New children of the shell after the line's end are its prompt hooks'.
  const pid_t hook = spawn_sh("exec sleep 33");
  line.scan(ShellChildren::NotOfTheLine);
  EXPECT_EQ(line.size(), 2u);

  ::kill(launcher, SIGKILL);
  ::waitpid(launcher, nullptr, 0);
  // The orphaned server is still the line's.
  line.scan(ShellChildren::NotOfTheLine);
  EXPECT_EQ(line.size(), 1u);
  line.signal_all(SIGKILL);
  EXPECT_TRUE(scan_until(line, ShellChildren::NotOfTheLine, 0));
  EXPECT_TRUE(line.empty());

  // The user's own and the hook were left alone.
  EXPECT_EQ(::kill(users, 0), 0);
  EXPECT_EQ(::kill(hook, 0), 0);
  for (const pid_t pid : {users, hook}) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

// A process id is never taken for a later process that got it again.
TEST(ProcessTree, AProcessIsKnownByItsIdAndStart) {
  const pid_t pid = spawn_sh("exec sleep 34");
  const auto stat = process::read_process(pid);
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->parent, ::getpid());
  const process::ProcessId id = process::id_of(*stat);
  EXPECT_TRUE(process::is_running(id));
  EXPECT_FALSE(process::signal_process({pid, id.start + 1}, SIGKILL));
  EXPECT_TRUE(process::is_running(id));
  // Its start lies in the last few seconds.
  const auto window = process::start_window(stat->start);
  const auto now_us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  EXPECT_LE(window.earliest_us, now_us);
  EXPECT_GT(window.latest_us, now_us - 10'000'000);
  EXPECT_TRUE(process::signal_process(id, SIGKILL));
  ::waitpid(pid, nullptr, 0);
  EXPECT_FALSE(process::is_running(id));
}

}  // namespace
