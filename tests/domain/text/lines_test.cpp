#include "domain/text/lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quelto_app_lib::domain::text::split_lines;
using quelto_app_lib::domain::text::up_to_last_line_end;
using Lines = std::vector<std::string_view>;

TEST(Lines, CutAtLineFeedsWithCarriageReturnsInTheSeparator) {
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"\n\nx", {"", "", "x"}},
      {"a\rb\n", {"a\rb"}},
      {"a\r", {"a\r"}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(split_lines(text), lines) << text;
}

TEST(Lines, ACutTextEndsAtItsLastLineEnd) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"| a | b |\n| 1 | half", "| a | b |\n"},
      {"a\r\nb\r\nc", "a\r\nb\r\n"},
      {"a\r\nb\r", "a\r\nb\r"},
      {"old mac\rline", "old mac\r"},
      {"a\n\n", "a\n\n"},
      {"one long line", "one long line"},
  };
  for (const auto& [head, kept] : cases) EXPECT_EQ(up_to_last_line_end(head), kept) << head;
}

}  // namespace
