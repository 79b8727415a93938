#pragma once

#include <string_view>

namespace quelto_app_lib::domain::shell_line {

// How a one-line shell command is built, as far as putting a variable in
// front of it or an option behind it needs to know. Quotes and backslashes
// are followed; the line is not parsed further.
struct LineShape {
  // The line before its comment, without the blanks in between.
  std::string_view code;
  // From the '#' that starts a comment to the end; empty without one.
  std::string_view comment;
  // The code after its last operator: the command an option added behind
  // the line goes to.
  std::string_view last_command;
  // More than one simple command: a list or pipeline (`;`, `&&`, `||`, `|`,
  // `&`, a line break), a subshell or group, or a compound command (`if`,
  // `for`, `while`, `time` and the like).
  bool several_commands = false;
};

// `line` must outlive the views of the result.
LineShape shape_of(std::string_view line);

}  // namespace quelto_app_lib::domain::shell_line
