#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "infrastructure/process/fd.hpp"

namespace quelto_app_lib::infrastructure::terminal {

struct TerminalSize {
  std::uint16_t cols = 80;
  std::uint16_t rows = 24;
};

// The master side of a pseudo-terminal pair. Its descriptors are
// close-on-exec and non-blocking; readers and writers wait with poll.
class PseudoTerminal {
 public:
  // Opens a new pair of the given size (pixel sizes 0).
  static std::expected<PseudoTerminal, std::string> open(TerminalSize size);

  // Where a child opens the slave side.
  const std::string& slave_path() const { return m_slave_path; }

  std::expected<void, std::string> resize(TerminalSize size) const;

  // Whether a line editor has the terminal: input is taken as it comes,
  // not a line at a time.
  bool line_editing() const;

  // The process group in the terminal's foreground: the shell's own while
  // it has no job running; -1 when it cannot be told.
  pid_t foreground_group() const;

  // Bytes of complete input lines that the program on the terminal has not
  // read yet; 0 when that cannot be told.
  std::size_t unread_input() const;

  // A second handle on the master, for a reader or a writer of its own.
  std::expected<process::Fd, std::string> duplicate() const;

 private:
  PseudoTerminal(process::Fd master, std::string slave_path)
      : m_master(std::move(master)), m_slave_path(std::move(slave_path)) {}

  process::Fd m_master;
  std::string m_slave_path;
};

// Bytes of complete input lines that the program on the terminal of the
// master `master_fd` has not read yet; 0 when that cannot be told.
std::size_t unread_input_of(int master_fd);

// Whether the terminal of the master `master_fd` is in a line editor's
// modes (canonical input off).
bool line_editing_of(int master_fd);

// How long a write waits for a terminal that takes no input (the program in
// it does not read): the caller holds the main thread meanwhile.
inline constexpr std::chrono::milliseconds kWriteLimit{3000};

// Writes into the shell's input; every write is a write-all.
class TerminalWriter {
 public:
  explicit TerminalWriter(process::Fd fd) : m_fd(std::move(fd)) {}

  // Returns once every byte is written, or with the error text. Short writes
  // and interruptions are continued; a terminal that takes nothing more for
  // `limit` fails the write.
  std::expected<void, std::string> write_all(std::string_view bytes,
                                             std::chrono::milliseconds limit = kWriteLimit) const;

 private:
  process::Fd m_fd;
};

}  // namespace quelto_app_lib::infrastructure::terminal
