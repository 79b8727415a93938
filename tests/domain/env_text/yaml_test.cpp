#include "domain/env_text/yaml.hpp"

#include <gtest/gtest.h>

#include "support/env_text_support.hpp"

namespace {

using namespace quelto_app_lib::domain::env_text;

TEST(YamlReader, NestedKeysLinesAndIndents) {
  const std::string text =
      "spring:\n"
      "  datasource:\n"
      "    url: jdbc:x\n"
      "  port: 8080 # http\n"
      "  profiles:\n"
      "    - dev\n"
      "# comment\n"
      "---\n"
      "server: # about the server\n"
      "  name: \"a #b\"\n"
      "  note: '#x'\n"
      "  bad key: 1\n"
      "  empty: \"\"\n"
      "\tcolon:x\n"
      "top: 1\n";
  const std::vector<YamlEntry> expected = {
      {"spring.datasource.url", "jdbc:x", 2, 4},
      {"spring.port", "8080", 3, 2},
      {"server.name", "a #b", 9, 2},
      {"server.note", "#x", 10, 2},
      {"server.empty", "", 12, 2},
      {"colon", "x", 13, 0},
      {"top", "1", 14, 0},
  };
  EXPECT_EQ(yaml_entries(text), expected);
}

TEST(YamlReader, ValuesReadAsYamlReadsThem) {
  struct Case {
    std::string text;
    std::string value;  // of the key "k"
  };
  const Case cases[] = {
      {"k: 'it''s'", "it's"},
      {"k: 'C:\\new\\dir'", "C:\\new\\dir"},
      {"k: \"tab\\there \\\"q\\\" \\\\ \\x41\\u00e9\\U0001F600\\e\\N\\L\\_\"",
       "tab\there \"q\" \\ Aé😀\x1B\u0085\u2028\u00A0"},
      {"k: \"a b\" # note", "a b"},
      {"k: a b # note", "a b"},
      {"k: a#b", "a#b"},
      {"k: \"first\n    second\"\nz: 1", "first second"},
      {"k: 'one\n\n   two  '\n", "one\ntwo  "},
      {"k: \"joined\\\n   here\"", "joinedhere"},
      {"k: plain\n  more\n\n  last\nz: 1", "plain more\nlast"},
      {"k: |\n  a\n   b\n\nz: 1", "a\n b\n"},
      {"k: |-\n  a\n  b\n", "a\nb"},
      {"k: |+\n  a\n\n\nz: 1", "a\n\n\n"},
      {"k: >\n  a\n  b\n\n  c\n   d\n  e\n", "a b\nc\n d\ne\n"},
      {"k: >- # note\n    a\n    b", "a b"},
      {"k: |2\n    a\n   b\n", "  a\n b\n"},
      {"k: |\n", ""},
  };
  for (const auto& c : cases) {
    const auto entries = yaml_entries(c.text);
    ASSERT_FALSE(entries.empty()) << c.text;
    EXPECT_EQ(entries[0].key, "k") << c.text;
    EXPECT_EQ(entries[0].value, c.value) << c.text;
  }
  // Lines of a value are never read as keys.
  EXPECT_EQ(yaml_entries("text: |\n  inner: 1\nz: 2\n"),
            (std::vector<YamlEntry>{{"text", "inner: 1\n", 0, 0}, {"z", "2", 2, 0}}));
  EXPECT_EQ(yaml_entries("\xEF\xBB\xBF"
                         "a: 1\r\n"),
            (std::vector<YamlEntry>{{"a", "1", 0, 0}}));
}

TEST(QuoteYamlValue, QuotesWhatYamlWouldReadOtherwise) {
  const char* bare[] = {"plain", "8080", "-5",          "0",    "a b", "-x",
                        "a,b",   "ünï",  "back\\slash", "yes!", "1st", "v1.2"};
  for (const auto* value : bare) EXPECT_EQ(quote_yaml_value(value), value) << value;
  const char* quoted[] = {"",     " a",  "a ",  "a#b", "it's", "say \"x\"", "k: v",  "C:",    "|x",   ">x",
                          "[a",   "{a",  "]",   "}",   ",a",   "*ref",      "&a",    "!tag",  "@x",   "`x",
                          "%x",   "- x", "-",   "?",   "yes",  "No",        "ON",    "off",   "true", "False",
                          "null", "~",   "007", "08",  "+1",   "-0",        "1_000", "0x1F",  "0o17", "0b101",
                          "1.50", "1.5", ".5",  "1e5", ".inf", "-.Inf",     ".NaN",  "1.2.3", "=",    "<<"};
  for (const auto* value : quoted) {
    EXPECT_EQ(quote_yaml_value(value).front(), '"') << value;
  }
  EXPECT_EQ(quote_yaml_value("a\\b \"c\""), "\"a\\\\b \\\"c\\\"\"");
}

TEST(YamlEditor, SetWritesExactText) {
  const std::string spring = "spring:\n  datasource:\n    url: x\n";
  const EditCase cases[] = {
      {"update keeps indent, key, spacing and comment", "spring:\n  datasource:\n    url:   x # note\n",
       "spring.datasource.url", "jdbc:y", "spring:\n  datasource:\n    url:   \"jdbc:y\" # note\n"},
      {"a value over several lines is replaced whole", "a: \"x\n  y\" # c\nb: |\n  1\n  2\nc: 3", "a", "z",
       "a: z # c\nb: |\n  1\n  2\nc: 3"},
      {"a block scalar at the end", "c: 3\nb: >-\n  1\n  2", "b", "z", "c: 3\nb: z"},
      {"an empty parent takes the value", "a: # c\nb: 1\n", "a", "z", "a: z # c\nb: 1\n"},
      {"controls are escaped", "a: 1\n", "a", "\x1B\x7F\u0085\u2028\u2029\u0090",
       "a: \"\\e\\x7F\\N\\L\\P\\x90\"\n"},
      {"update the first of two", "a: 1\na: 2\n", "a", "3", "a: 3\na: 2\n"},
      {"under the parent's last child", spring, "spring.datasource.user", "sa", spring + "    user: sa\n"},
      {"into the existing parent block", spring, "spring.port", "8080", spring + "  port: 8080\n"},
      {"deeper path under the existing root", spring, "spring.jpa.show-sql", "true",
       spring + "  jpa:\n    show-sql: \"true\"\n"},
      {"after nested blocks, before the next top key",
       "spring:\n  a: 1\n  b:\n    c: 2\n\n# about server\nserver:\n  port: 1\n", "spring.d", "3",
       "spring:\n  a: 1\n  b:\n    c: 2\n  d: 3\n\n# about server\nserver:\n  port: 1\n"},
      {"keeps a multi-line value whole", "app:\n  cert: |-\n    line1\n    line2\nother: 1\n", "app.name",
       "x", "app:\n  cert: |-\n    line1\n    line2\n  name: x\nother: 1\n"},
      {"under a parent without children", "spring:\nother: 1\n", "spring.port", "1",
       "spring:\n  port: 1\nother: 1\n"},
      {"under a parent with a comment", "spring: # main\n  a: 1\n", "spring.b", "2",
       "spring: # main\n  a: 1\n  b: 2\n"},
      {"follows the block's indent", "spring:\n    a: 1\n", "spring.b", "2", "spring:\n    a: 1\n    b: 2\n"},
      {"plain key appended", spring, "name", "app", spring + "name: app\n"},
      {"path appended when no parent", "server:\n  port: 1", "spring.datasource.url", "x",
       "server:\n  port: 1\nspring:\n  datasource:\n    url: x"},
      {"a dotted leaf is no parent", "spring.datasource.url: x\n", "spring.datasource.user", "sa",
       "spring.datasource.url: x\nspring:\n  datasource:\n    user: sa\n"},
      {"into empty", "", "a.b", "1", "a:\n  b: 1\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(set_yaml_variable(c.before, c.key, c.value), c.after) << c.name;
}

TEST(YamlEditor, SetRefusesWhatWouldBreakTheStructure) {
  struct Case {
    std::string text;
    std::string key;
    std::string error;
  };
  const Case refused[] = {
      {"spring: 1\n", "spring.port", "spring holds a value, not nested keys"},
      {"spring: |\n  x\n", "spring.a.b", "spring holds a value, not nested keys"},
      {"spring:\n  - a\n", "spring.b", "spring holds a list, not nested keys"},
      {"spring:\n- a\n", "spring", "spring holds a list, not a value"},
      {"spring:\n  port: 1\n", "spring", "spring holds nested keys, not a value"},
  };
  for (const auto& c : refused) {
    const auto result = set_yaml_variable(c.text, c.key, "v");
    ASSERT_FALSE(result) << c.key;
    EXPECT_EQ(result.error().detail, c.error);
  }
}

TEST(YamlEditor, RemoveDropsTheFirstLeafOnly) {
  EXPECT_EQ(remove_yaml_variable("a: |\n  x\n  y\n\nb: 1", "a"), "\nb: 1");
  EXPECT_EQ(remove_yaml_variable("b: 1\r\na: 'x\r\n  y'", "a"), "b: 1\r\n");
  EXPECT_EQ(remove_yaml_variable("spring:\n  a: 1\n  a: 2\n", "spring.a"), "spring:\n  a: 2\n");
  EXPECT_EQ(remove_yaml_variable("spring:\n  a: 1\n", "spring.a"), "spring:\n");
  EXPECT_EQ(remove_yaml_variable("spring:\n  a: 1\n", "spring").error().kind,
            EnvError::Kind::VariableNotFound);
}

}  // namespace
