/*
 * Exercises the dotenv reader and editor on literal text: dotenv_variables lists the pairs a file
 * defines in file order, set_dotenv_variable rewrites the value on every line of a key or appends
 * a new line, and remove_dotenv_lines drops every line of a key. Each expectation is an exact
 * string, so any change in quoting, spacing or line endings fails here.
 */
#include "domain/env_text/dotenv.hpp"

#include <gtest/gtest.h>

#include "support/env_text_support.hpp"

namespace {

using namespace quelto_app_lib::domain::env_text;
using Vars = std::vector<EnvVariable>;

TEST(DotenvReader, ReadsKeyValueLines) {
  // Several lines are not listed: the comment, a bare export, a line without '=' and the key
  // containing '-'. For kept lines, blanks around the key and outside the single quotes go. A '#'
  // starts a comment only after a blank, so HASH keeps a b#note while CUT keeps a. TWICE is listed
  // twice, in order.
  const std::string text =
      "# comment\n"
      "export API_URL=abc\n"
      "export\n"
      "NO_EQUALS\n"
      "BAD-KEY=1\n"
      "  SPACED = ' a b '  \r\n"
      "QUOTED=\"x\" # note\n"
      "HASH=a b#note\n"
      "CUT=a # note\n"
      "EMPTY=\n"
      "TWICE=1\n"
      "TWICE=2\n"
      "export=plain\n"
      "EQ=a=b";
  EXPECT_EQ(dotenv_variables(text), (Vars{{"API_URL", "abc"},
                                          {"SPACED", " a b "},
                                          {"QUOTED", "x"},
                                          {"HASH", "a b#note"},
                                          {"CUT", "a"},
                                          {"EMPTY", ""},
                                          {"TWICE", "1"},
                                          {"TWICE", "2"},
                                          {"export", "plain"},
                                          {"EQ", "a=b"}}));
}

TEST(DotenvEditor, SetWritesExactText) {
  const EditCase cases[] = {
      {"into empty", "", "KEY", "value", "KEY=value\n"},
      {"appends, keeping no final line feed", "A=1", "B", "2", "A=1\nB=2"},
      {"space is quoted", "A=1\n", "A", "a b", "A=\"a b\"\n"},
      {"quote escaped", "A=1\n", "A", "say \"hi\" now", "A=\"say \\\"hi\\\" now\"\n"},
      {"bare with backslashes", "A=1\n", "A", "C:\\dir", "A=C:\\dir\n"},
      {"every line of the key", "export A=1\nA=2\n", "A", "new", "export A=new\nA=new\n"},
      {"keeps other lines and their endings", "# top\r\nA=1\r\n\r\nB=2\n", "A", "x",
       "# top\r\nA=x\r\n\r\nB=2\n"},
      {"keeps spaces around '='", "  A = 1\n", "A", "2", "  A = 2\n"},
      {"keeps the comment", "A=1 # note\nB='x' # n\n", "A", "a b", "A=\"a b\" # note\nB='x' # n\n"},
      {"replaces a quoted value whole", "B='x y' # n\n", "B", "z", "B=z # n\n"},
  };
  // Each EditCase gives a name, the text before, the key, the value and the exact text after; the
  // name labels a failure.
  for (const auto& c : cases) EXPECT_EQ(set_dotenv_variable(c.before, c.key, c.value), c.after) << c.name;
}

TEST(DotenvEditor, RemoveDropsEveryLineOfTheKey) {
  EXPECT_EQ(remove_dotenv_lines("export A=1\nB=2\nA=3\n", "A"), "B=2\n");
  EXPECT_EQ(remove_dotenv_lines("A=1", "A"), "");
  EXPECT_EQ(remove_dotenv_lines("A=1\n", "B").error().kind, EnvError::Kind::VariableNotFound);
}

}  // namespace
