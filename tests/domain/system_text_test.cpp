/*
 * Checks two text readers. pretty_name takes the value of the first PRETTY_NAME line, and
 * bash_version takes what follows the word version in bash's version output. Inputs that yield
 * nothing expect nullopt, which is not the same as an empty string.
 */
#include "domain/system_text.hpp"

#include <gtest/gtest.h>

namespace {

namespace st = quelto_app_lib::domain::system_text;

struct Case {
  const char* input;
  std::optional<std::string> expected;
};

TEST(PrettyName, ReadsTheFirstPrettyNameLine) {
  // Only a line starting exactly with PRETTY_NAME= counts. Double quotes at both ends are removed,
  // repeated ones too. Single quotes, inner quotes, blanks and backslashes stay, and a carriage
  // return before the line feed is dropped.
  const Case cases[] = {
      {"NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Arch'\n", "'Arch'"},
      {"PRETTY_NAME=\"\"Two\"\"\n", "Two"},
      {"PRETTY_NAME=\"a\"b\"\n", "a\"b"},
      {"PRETTY_NAME=first\nPRETTY_NAME=second\n", "first"},
      {"PRETTY_NAME=\"Crlf\"\r\nX=1\r\n", "Crlf"},
      {"PRETTY_NAME=", ""},
      {"  PRETTY_NAME=indented\n", std::nullopt},
      {"pretty_name=lower\n", std::nullopt},
      {"PRETTY_NAME= spaced \\ kept \n", " spaced \\ kept "},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(st::pretty_name(c.input), c.expected) << c.input;
}

TEST(BashVersion, TakesTheNumberAfterVersion) {
  // The value starts after the first lower-case version and one blank, and ends at a (, a blank or
  // the line end. So a tab is kept, (weird) gives an empty value, and Version in capitals is not
  // matched.
  const Case cases[] = {
      {"GNU bash, version 5.2.21(1)-release (x86_64-pc-linux-gnu)\nCopyright\n", "5.2.21"},
      {"GNU bash, version 5.1.16 (x86_64)\n", "5.1.16"},
      {"GNU bash, version (weird)\n", ""},
      {"GNU bash, version \tx\n", "\tx"},
      {"  \t\n", std::nullopt},
      {"", std::nullopt},
      {"no number here\n", std::nullopt},
      {"version 1 version 2\n", "1"},
      {"GNU bash, Version 5\n", std::nullopt},
      {"version 4.4\r\nnext", "4.4"},
  };
  for (const auto& c : cases) EXPECT_EQ(st::bash_version(c.input), c.expected) << c.input;
}

}  // namespace
