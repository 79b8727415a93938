#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quelto_app_lib::domain::shell_marks {

// Each mark may name the program that printed it ("aid=" field, the shell's
// process id), so that marks of a nested shell or of any other program
// are told from the session shell's own. Empty when it names none.

// The shell is about to run a command (OSC 133 "C").
struct CommandStarted {
  std::string aid;
  bool operator==(const CommandStarted&) const = default;
};

// A command has ended (OSC 133 "D", with an optional exit code).
struct CommandFinished {
  std::int32_t exit_code = 0;
  std::string aid;
  // When the shell looked at its input before the prompt, in microseconds
  // since the Unix epoch ("t="), and whether a whole line was waiting there
  // then ("w=1"). Lines typed while the command ran were taken by the command
  // when they came before that and were not waiting; the shell reads any
  // that came later.
  std::optional<std::int64_t> checked_at_us;
  bool input_waiting = false;
  bool operator==(const CommandFinished&) const = default;
};

// The shell asks for more of an unfinished command line: an open quote, a
// here-document, a loop without its end (OSC 133 "A" with "k=s").
struct ContinuationPrompt {
  std::string aid;
  bool operator==(const ContinuationPrompt&) const = default;
};

using ShellMark = std::variant<CommandStarted, CommandFinished, ContinuationPrompt>;

// The program a mark names, empty for none.
const std::string& mark_aid(const ShellMark& mark);

struct ParsedOutput {
  // The input with every recognised mark removed.
  std::string output;
  // The marks in their order of appearance.
  std::vector<ShellMark> marks;
  // Bytes at the end that may start a mark whose end has not arrived yet; put
  // them in front of the next bytes. Empty, or starts with ESC and holds at
  // most kMaxPending bytes.
  std::string pending;
};

// Longest run of bytes after the six-byte prefix in which the terminator must start.
inline constexpr std::size_t kMarkWindow = 64;

// The most a mark can hold back: its prefix and a whole window, whose last
// byte may be the ESC of an ESC-backslash terminator.
inline constexpr std::size_t kMaxPending = 6 + kMarkWindow;

// Splits terminal output into plain output and OSC 133 marks. `input` is the
// previous pending tail followed by the newly read bytes.
ParsedOutput parse_shell_marks(std::string_view input);

// The mark a terminated payload stands for; nothing for an unknown kind or
// invalid UTF-8.
std::vector<ShellMark> parse_mark_payload(std::string_view payload);

}  // namespace quelto_app_lib::domain::shell_marks
