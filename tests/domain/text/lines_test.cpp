#include "domain/text/lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quelto_app_lib::domain::text::split_lines;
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

}  // namespace
