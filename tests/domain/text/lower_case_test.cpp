/*
 * Checks to_lower, which lower-cases the whole text with the root locale and replaces invalid
 * bytes with U+FFFD. Also checks the ASCII helpers, which change or compare only A to Z and leave
 * other bytes alone.
 */
#include "domain/text/lower_case.hpp"

#include <gtest/gtest.h>

#include <clocale>

namespace {

using namespace quelto_app_lib::domain::text;

TEST(LowerCase, MapsTheWholeTextWithTheRootLocale) {
  const std::pair<std::string, std::string> cases[] = {
      {"StoryBook:Dev", "storybook:dev"},
      {"ÄÖÜ ÉTÉ", "äöü été"},
      {"ΟΔΟΣ", "οδος"},  // final sigma needs the whole word
      {"I", "i"},        // not the Turkish dotless i, whatever the locale
      {"İ", "i\xCC\x87"},
      {"a\xFF"
       "B",
       "a\xEF\xBF\xBD"
       "b"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_lower(in), out) << in;
}

TEST(LowerCase, AsciiHelpersLeaveOtherBytesAlone) {
  EXPECT_EQ(to_ascii_lower("ReadMe.MD Ä"), "readme.md Ä");
  EXPECT_TRUE(equals_ascii_case_insensitive("readme.md", "README.MD"));
  EXPECT_FALSE(equals_ascii_case_insensitive("readme.md", "README.MDX"));
  // Only ASCII letters are folded, so ä and Ä stay different, and Ä is kept in capitals above.
  EXPECT_FALSE(equals_ascii_case_insensitive("ä", "Ä"));
}

}  // namespace
