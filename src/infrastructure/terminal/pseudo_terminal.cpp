/*
 * Opens a pseudo-terminal master and answers questions about it: its line mode, its foreground
 * process group, and its unread input. It can also resize it and duplicate its descriptor. Before
 * being handed out, the master is made non-controlling, close-on-exec, sized and non-blocking.
 * `write_all` copes with a descriptor that returns EAGAIN by polling until a deadline.
 */
#include "infrastructure/terminal/pseudo_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace quelto_app_lib::infrastructure::terminal {
namespace {

std::string os_error(int error) { return std::string(std::strerror(error)); }

// Only the rows and columns are set; the pixel sizes stay zero.
int set_size(int fd, TerminalSize size) {
  winsize ws{};
  ws.ws_row = size.rows;
  ws.ws_col = size.cols;
  return ::ioctl(fd, TIOCSWINSZ, &ws);
}

}  // namespace

std::expected<PseudoTerminal, std::string> PseudoTerminal::open(TerminalSize size) {
  process::Fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.valid()) return std::unexpected(os_error(errno));
  // The terminal's side can be opened only after grantpt and unlockpt succeed.
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    return std::unexpected(os_error(errno));
  }
  std::array<char, 128> name{};
  // ptsname_r returns its error code instead of setting errno, so `rc` is reported rather than
  // errno.
  if (const int rc = ::ptsname_r(master.get(), name.data(), name.size()); rc != 0) {
    return std::unexpected(os_error(rc));
  }
  if (set_size(master.get(), size) != 0) return std::unexpected(os_error(errno));
  // Non-blocking, so reads and writes on the master return EAGAIN instead of stalling the thread.
  const int flags = ::fcntl(master.get(), F_GETFL);
  if (flags < 0 || ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return std::unexpected(os_error(errno));
  }
  return PseudoTerminal(std::move(master), std::string(name.data()));
}

std::expected<void, std::string> PseudoTerminal::resize(TerminalSize size) const {
  if (set_size(m_master.get(), size) != 0) return std::unexpected(os_error(errno));
  return {};
}

bool PseudoTerminal::line_editing() const { return line_editing_of(m_master.get()); }

bool line_editing_of(int master_fd) {
  termios modes{};
  // True only when canonical mode is off, meaning a program reads key by key instead of by line. A
  // failing tcgetattr also gives false.
  return ::tcgetattr(master_fd, &modes) == 0 && (modes.c_lflag & ICANON) == 0;
}

// tcgetpgrp returns -1 on failure.
pid_t PseudoTerminal::foreground_group() const { return ::tcgetpgrp(m_master.get()); }

std::size_t PseudoTerminal::unread_input() const { return unread_input_of(m_master.get()); }

std::size_t unread_input_of(int master_fd) {
  // The count is kept on the terminal's own side, opened here through the
  // master so that no other terminal of the same name can be met.
  process::Fd slave(::ioctl(master_fd, TIOCGPTPEER, O_RDONLY | O_NOCTTY | O_CLOEXEC));
  int count = 0;
  // Failing to open the peer or read its count both give 0, the same as empty input.
  if (!slave.valid() || ::ioctl(slave.get(), FIONREAD, &count) != 0 || count < 0) return 0;
  return static_cast<std::size_t>(count);
}

std::expected<process::Fd, std::string> PseudoTerminal::duplicate() const {
  // The copy is close-on-exec and shares the open file, including its O_NONBLOCK flag.
  process::Fd copy(::fcntl(m_master.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) return std::unexpected(os_error(errno));
  return copy;
}

std::expected<void, std::string> TerminalWriter::write_all(std::string_view bytes,
                                                           std::chrono::milliseconds limit) const {
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole write. With a limit of 100 ms, if a first poll waits 60 ms, the
  // next may wait only about 40 ms.
  const auto deadline = Clock::now() + limit;
  while (!bytes.empty()) {
    const auto written = ::write(m_fd.get(), bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return std::unexpected(os_error(errno));
    // The terminal's input is full: wait until it takes more.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The remainder is rounded down to whole milliseconds, so less than 1 ms left counts as out of
    // time.
    if (left.count() <= 0) {
      return std::unexpected(std::string("The terminal does not take any more input"));
    }
    pollfd pfd{m_fd.get(), POLLOUT, 0};
    // A timeout or EINTR is not an error here; the loop tries the write again and then checks the
    // deadline.
    if (::poll(&pfd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
      return std::unexpected(os_error(errno));
    }
  }
  return {};
}

}  // namespace quelto_app_lib::infrastructure::terminal
