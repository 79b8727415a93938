/*
 * Pins down the low-level text rules the env editors build on, each test being one table of inputs
 * and exact results. The key tests fix which strings are identifiers, property keys or numerals;
 * decode_value and quote_dotenv_value fix how a dotenv value is read and how one is written back.
 * TextLines must join back every byte it was given, and lines it adds follow the file's own line
 * break, final break and leading mark.
 */
#include "domain/env_text/syntax.hpp"

#include <gtest/gtest.h>

#include "domain/env_text/text_lines.hpp"

namespace {

using namespace quelto_app_lib::domain::env_text;

// Identifiers start with a letter or underscore. Property keys also allow dots and dashes between
// non-empty parts, but not a leading dash or a trailing dot. Numerals are an optional minus,
// digits and at most one inner dot with digits on both sides, so leading zeros count but exponents
// and plus signs do not.
TEST(KeyRules, IdentifiersPropertyKeysAndNumerals) {
  struct Case {
    std::string text;
    bool identifier, property_key, numeral;
  };
  const Case cases[] = {
      {"API_URL", true, true, false},
      {"_x1", true, true, false},
      {"1abc", false, false, false},
      {"server.port", false, true, false},
      {"forward-headers", false, true, false},
      {"a..b", false, false, false},
      {"a.", false, false, false},
      {"-a", false, false, false},
      {"", false, false, false},
      {"0", false, false, true},
      {"-12", false, false, true},
      {"3.5", false, false, true},
      {"007", false, false, true},
      {"-", false, false, false},
      {".5", false, false, false},
      {"5.", false, false, false},
      {"1.2.3", false, false, false},
      {"1e5", false, false, false},
      {"+1", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_identifier(c.text), c.identifier) << c.text;
    EXPECT_EQ(is_property_key(c.text), c.property_key) << c.text;
    EXPECT_EQ(is_numeric_literal(c.text), c.numeral) << c.text;
  }
}

TEST(DecodeValue, QuotesEscapesAndComments) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc"},
      {"'a b'", "a b"},
      {"\"a b\"", "a b"},
      {"\"a\\nb\"", "a\nb"},
      {"\"say \\\"hi\\\"\"", "say \"hi\""},
      {"'it\\'s'", "it's"},
      // One pass from the left: a doubled backslash before n stays a backslash and an n.
      {"\"C:\\\\new\"", "C:\\new"},
      {"\"a\\tb\"", "a\\tb"},
      // A comment after the closing quote is no part of the value.
      {"\"a\" # note", "a"},
      {"\"a\"# note", "\"a\"# note"},
      {"\"a\" \"b\"", "a\" \"b"},
      {"a b#note", "a b#note"},
      {"a # note", "a"},
      {"\"\"", ""},
      {"\"", "\""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode_value(in), out) << in;
}

TEST(QuoteDotenvValue, QuotesOnlyWhatNeedsIt) {
  // Quotes come only for empty text, spaces, tabs, quotes, '#', '=' and non-breaking spaces. An
  // unquoted value keeps its backslashes raw, while inside quotes backslashes are doubled and
  // double quotes escaped.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},         {"C:\\path\\n", "C:\\path\\n"},
      {"ünïcode", "ünïcode"},     {"", "\"\""},
      {"a b", "\"a b\""},         {"say \"hi\" now", "\"say \\\"hi\\\" now\""},
      {"a#b", "\"a#b\""},         {"it's", "\"it's\""},
      {"a=b", "\"a=b\""},         {"\tx", "\"\tx\""},
      {"x\u00A0", "\"x\u00A0\""}, {"back\\slash ", "\"back\\\\slash \""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(quote_dotenv_value(in), out) << in;
}

// Each text is first joined back unchanged, then "x" is appended. CRLF files get CRLF, and a file
// with no final break gets the break before x instead of after it. The mark stays ahead of the
// first line, and a lone carriage return stays inside its line.
TEST(TextLines, PutsBackEveryByteAndAddsLinesInTheFilesOwnWay) {
  struct Case {
    std::string name;
    std::string text;
    std::string appended;  // after adding the line "x" at the end
  };
  const Case cases[] = {
      {"empty", "", "x\n"},
      {"line feeds", "a\n\nb\n", "a\n\nb\nx\n"},
      {"carriage returns", "a\r\nb\r\n", "a\r\nb\r\nx\r\n"},
      {"no final break", "a\r\nb", "a\r\nb\r\nx"},
      {"mark",
       "\xEF\xBB\xBF"
       "a\n",
       "\xEF\xBB\xBF"
       "a\nx\n"},
      {"mark only", "\xEF\xBB\xBF",
       "\xEF\xBB\xBF"
       "x\n"},
      {"lone carriage return", "a\rb\n", "a\rb\nx\n"},
  };
  for (const auto& c : cases) {
    TextLines lines(c.text);
    EXPECT_EQ(lines.join(), c.text) << c.name;
    lines.insert(lines.size(), {"x"});
    EXPECT_EQ(lines.join(), c.appended) << c.name;
  }
  TextLines lines(
      "\xEF\xBB\xBF"
      "a\r\nb\r\nc");
  // Indexing skips the mark, and erasing the last line c keeps the break after b, so the text now
  // ends with one.
  EXPECT_EQ(lines[0], "a");
  lines.erase(2, 3);
  EXPECT_EQ(lines.join(),
            "\xEF\xBB\xBF"
            "a\r\nb\r\n");
}

}  // namespace
