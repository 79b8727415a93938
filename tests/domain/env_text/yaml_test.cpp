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

TEST(YamlReader, BlockScalarMarkersOpenParents) {
  EXPECT_EQ(yaml_entries("text: |\n  inner: 1\n"), (std::vector<YamlEntry>{{"text.inner", "1", 1, 2}}));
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
      {"update keeps indent and key", "spring:\n  datasource:\n    url:   x # note\n",
       "spring.datasource.url", "jdbc:y", "spring:\n  datasource:\n    url: \"jdbc:y\"\n"},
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
       "server:\n  port: 1\nspring:\n  datasource:\n    url: x\n"},
      {"a list cannot take keys", "spring:\n  - a\n", "spring.b", "1", "spring:\n  - a\nspring:\n  b: 1\n"},
      {"a dotted leaf is no parent", "spring.datasource.url: x\n", "spring.datasource.user", "sa",
       "spring.datasource.url: x\nspring:\n  datasource:\n    user: sa\n"},
      {"into empty", "", "a.b", "1", "a:\n  b: 1\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(set_yaml_variable(c.before, c.key, c.value), c.after) << c.name;
}

TEST(YamlEditor, RemoveDropsTheFirstLeafLineOnly) {
  EXPECT_EQ(remove_yaml_variable("spring:\n  a: 1\n  a: 2\n", "spring.a"), "spring:\n  a: 2\n");
  EXPECT_EQ(remove_yaml_variable("spring:\n  a: 1\n", "spring.a"), "spring:\n");
  EXPECT_EQ(remove_yaml_variable("spring:\n  a: 1\n", "spring").error().kind,
            EnvError::Kind::VariableNotFound);
}

}  // namespace
