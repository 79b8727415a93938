#include "infrastructure/process/process_group.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace process = quelto_app_lib::infrastructure::process;

// A group that is gone leaves the terminal to the shell; a live one keeps it.
TEST(ForegroundOrShell, AGroupWithNoProcessLeftCountsAsTheShell) {
  const pid_t shell = 4'000'000;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setpgid(0, 0);
    ::_exit(0);
  }
  ::setpgid(child, child);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  struct Case {
    pid_t foreground;
    pid_t expected;
  };
  const Case cases[] = {
      {shell, shell},
      {-1, -1},
      {::getpgrp(), ::getpgrp()},  // ours, alive
      {child, shell},               // ended and reaped
  };
  for (const auto& c : cases) EXPECT_EQ(process::foreground_or_shell(c.foreground, shell), c.expected) << c.foreground;
}

}  // namespace
