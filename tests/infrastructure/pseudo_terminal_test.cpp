/*
 * Tests PseudoTerminal and TerminalWriter. A child started with start_in_terminal on the slave
 * gets it as controlling terminal in a session of its own, sees the size set by open or resize,
 * and inherits no other descriptor. Output is read through a duplicate of the master, and
 * ChildWatch reaps the child once the stream ends. write_all must give up with an error when the
 * terminal takes no more input.
 */
#include "infrastructure/terminal/pseudo_terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "infrastructure/process/child_watch.hpp"
#include "infrastructure/process/spawn.hpp"

namespace {

namespace process = quelto_app_lib::infrastructure::process;
namespace terminal = quelto_app_lib::infrastructure::terminal;
using namespace std::chrono_literals;

// Everything the child writes until it has ended and the stream is done.
std::string read_until_end(const quelto_app_lib::infrastructure::process::Fd& fd) {
  std::string out;
  char buffer[1024];
  for (;;) {
    pollfd pfd{fd.get(), POLLIN, 0};
    // Ten seconds without data, or a poll error, ends reading, so a child that keeps the terminal
    // open cannot hang the test.
    if (::poll(&pfd, 1, 10000) <= 0) break;
    const auto n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EAGAIN) {
      break;
    }
  }
  return out;
}

std::string run_on_terminal(const terminal::PseudoTerminal& pty, const std::string& script) {
  auto reader = pty.duplicate();
  EXPECT_TRUE(reader);
  process::SpawnOptions options;
  options.argv = {"/bin/sh", "-c", script};
  const auto pid = process::start_in_terminal(options, pty.slave_path());
  EXPECT_TRUE(pid) << pid.error();
  // Opened before reading and reaped after the stream ends, so the child is collected once its
  // output is complete.
  auto watch = *process::ChildWatch::open(*pid);
  auto out = read_until_end(*reader);
  watch.reap();
  return out;
}

TEST(PseudoTerminal, ChildGetsItAsControllingTerminalWithItsSize) {
  auto pty = terminal::PseudoTerminal::open({80, 24});
  ASSERT_TRUE(pty) << pty.error();
  // The child runs in a session of its own, with the terminal as its own.
  const auto out = run_on_terminal(
      *pty, "stty size; test -t 0 && test \"$(cut -d' ' -f6 /proc/$$/stat)\" -eq $$ && echo own-session");
  // stty prints rows then columns, so the size {80, 24} shows as "24 80".
  EXPECT_NE(out.find("24 80"), std::string::npos) << out;
  EXPECT_NE(out.find("own-session"), std::string::npos) << out;

  ASSERT_TRUE(pty->resize({132, 50}));
  EXPECT_NE(run_on_terminal(*pty, "stty size").find("50 132"), std::string::npos);
}

TEST(PseudoTerminal, NothingButTheTerminalIsPassedOn) {
  auto pty = terminal::PseudoTerminal::open({80, 24});
  ASSERT_TRUE(pty);
  // A descriptor the application left inheritable stays behind.
  const int leaked = ::fcntl(STDERR_FILENO, F_DUPFD, 100);
  const auto out = run_on_terminal(*pty, "ls /proc/self/fd | tr '\\n' ' '");
  ::close(leaked);
  // The trailing space keeps, for example, 100 from matching inside 1000.
  EXPECT_EQ(out.find(std::to_string(leaked) + " "), std::string::npos) << out;
}

TEST(TerminalWriter, GivesUpOnATerminalThatTakesNoInput) {
  auto pty = terminal::PseudoTerminal::open({80, 24});
  ASSERT_TRUE(pty);
  auto writer_fd = pty->duplicate();
  auto reader = pty->duplicate();
  ASSERT_TRUE(writer_fd && reader);
  process::SpawnOptions options;
  // Raw mode, and the program never reads.
  options.argv = {"/bin/sh", "-c", "stty raw -echo; echo ready; sleep 30"};
  const auto pid = process::start_in_terminal(options, pty->slave_path());
  ASSERT_TRUE(pid);
  auto watch = *process::ChildWatch::open(*pid);
  std::string seen;
  char buffer[256];
  // Waiting for "ready" ensures stty has switched to raw mode before any write.
  while (seen.find("ready") == std::string::npos) {
    pollfd pfd{reader->get(), POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 10000), 1);
    const auto n = ::read(reader->get(), buffer, sizeof buffer);
    if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
  }
  const terminal::TerminalWriter writer(std::move(*writer_fd));
  // A short write fits into the terminal's buffer within 200 ms; 1 MiB cannot, because the program
  // never reads, so it must fail with the error below.
  EXPECT_TRUE(writer.write_all("small", 200ms));
  const auto flood = writer.write_all(std::string(1 << 20, 'x'), 200ms);
  ASSERT_FALSE(flood);
  EXPECT_EQ(flood.error(), "The terminal does not take any more input");
  ::kill(*pid, SIGKILL);
  watch.reap();
}

}  // namespace
