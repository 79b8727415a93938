/*
 * Checks split_lines, which cuts text at line feeds, and shorten_cut_text, which trims text cut at
 * any byte back to a line end or a whole character.
 */
#include "domain/text/lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quelto_app_lib::domain::text::kCutLineReach;
using quelto_app_lib::domain::text::shorten_cut_text;
using quelto_app_lib::domain::text::split_lines;
using Lines = std::vector<std::string_view>;

// A final line feed adds no empty line, a carriage return before a line feed is dropped, and a
// lone carriage return stays inside its line.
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

// The text is cut back to just after its last line end, where a lone carriage return also counts,
// unless that drops a long final part. far, exactly kCutLineReach bytes, is kept; near, two bytes
// shorter, is dropped. Without a line end, only a character cut at the end is removed; invalid
// bytes such as FF or E0 80 stay.
TEST(Lines, ACutTextEndsAtALineEndNearTheCutOrOnAWholeCharacter) {
  const std::string far(kCutLineReach, 'x');
  const std::string near(kCutLineReach - 2, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"| a | b |\n| 1 | half", "| a | b |\n"},
      {"a\r\nb\r\nc", "a\r\nb\r\n"},
      {"a\r\nb\r", "a\r\nb\r"},
      {"old mac\rline", "old mac\r"},
      {"a\n\n", "a\n\n"},
      {"one long line", "one long line"},
      // A title and one long paragraph keep the paragraph.
      {"# Title\n" + far, "# Title\n" + far},
      {"# Title\n" + near, "# Title\n"},
      {"# Title\r" + far, "# Title\r" + far},
      // A character the cut split goes whole; invalid bytes stay to be replaced.
      {"x \xE2\x82", "x "},
      {"x \xC3", "x "},
      {"x \xF0\x9F\x98", "x "},
      {"x \xF0\x9F\x98\x80", "x \xF0\x9F\x98\x80"},
      {"x \xE0\x80", "x \xE0\x80"},
      {"x \x80\x80\x80", "x \x80\x80\x80"},
      {"x \xFF", "x \xFF"},
      {far + "\xC3", far},
  };
  for (const auto& [head, kept] : cases) EXPECT_EQ(shorten_cut_text(head), kept) << head.substr(0, 40);
}

}  // namespace
