#include "domain/shell_line.hpp"

#include <algorithm>
#include <array>

namespace quelto_app_lib::domain::shell_line {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Bytes that end a simple command or open a subshell; a word may start
// right after them.
bool is_operator(char c) {
  return c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '\n' || c == '\r';
}

// Words that, first on the line, make it a compound command: a variable put
// in front of them would not reach the commands they run.
constexpr std::array<std::string_view, 12> kCompoundWords = {
    "!", "{", "[[", "time", "if", "for", "while", "until", "case", "select", "coproc", "function"};

std::string_view first_word(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !is_blank(line[end]) && !is_operator(line[end])) ++end;
  return line.substr(start, end - start);
}

std::string_view trim_blanks_right(std::string_view text) {
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

LineShape shape_of(std::string_view line) {
  LineShape shape{line, {}, line, false};
  std::size_t last_start = 0;
  for (const auto word : kCompoundWords) {
    if (first_word(line) == word) shape.several_commands = true;
  }
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote == '\'') {
      if (c == '\'') quote = 0;
      continue;
    }
    if (c == '\\') {
      ++i;
      continue;
    }
    if (quote == '"') {
      if (c == '"') quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (is_operator(c)) {
      shape.several_commands = true;
      last_start = i + 1;
    } else if (c == '#' && (i == 0 || is_blank(line[i - 1]) || is_operator(line[i - 1]))) {
      shape.code = trim_blanks_right(line.substr(0, i));
      shape.comment = line.substr(i);
      break;
    }
  }
  shape.last_command = shape.code.substr(std::min(last_start, shape.code.size()));
  return shape;
}

}  // namespace quelto_app_lib::domain::shell_line
