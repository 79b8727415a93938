#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "domain/shell_marks.hpp"

namespace quelto_app_lib::domain::terminal_output {

// What one read of a terminal gives the page: its text (valid UTF-8) and the
// marks it held, in order.
struct Chunk {
  std::string text;
  std::vector<shell_marks::ShellMark> marks;
};

// Turns the successive reads of one terminal into text and marks. A mark or a
// UTF-8 character cut by the end of a read is held back and completed by the
// next read, so only bytes that are really invalid become U+FFFD.
class TerminalOutput {
 public:
  Chunk feed(std::string_view bytes);

 private:
  std::string m_pending;  // start of a mark not yet terminated
  std::string m_carry;    // start of a UTF-8 character not yet complete
};

}  // namespace quelto_app_lib::domain::terminal_output
