#include "domain/env_text/syntax.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quelto_app_lib::domain::env_text;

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
      {"\"a\" # note", "\"a\""},
      {"a b#note", "a b#note"},
      {"a # note", "a"},
      {"\"\"", ""},
      {"\"", "\""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode_value(in), out) << in;
}

TEST(QuoteDotenvValue, QuotesOnlyWhatNeedsIt) {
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

TEST(Lines, JoinAddsALineFeedAfterEachLine) {
  EXPECT_EQ(join_lines({}), "");
  EXPECT_EQ(join_lines({"a", "", "b"}), "a\n\nb\n");
  EXPECT_EQ(owned_lines("a\r\nb\rc\n\n"), (std::vector<std::string>{"a", "b\rc", ""}));
}

}  // namespace
