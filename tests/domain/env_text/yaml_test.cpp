/*
 * Checks the YAML reader and editor against exact texts and against libyaml through test-support
 * readers. yaml_entries lists each leaf with its key, decoded value, zero-based line and column. A
 * key is a dotted path with list indices such as routes[1].id and, in later documents, a
 * "[profile] " or "[document N] " prefix. set_yaml_variable and remove_yaml_variable return the
 * new text or an error whose detail is the refusal message. The editor tests require the written
 * text, the listing and libyaml's reading to agree, with only the named entry changed.
 */
#include "domain/env_text/yaml.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "support/env_text_support.hpp"
#include "support/yaml_document.hpp"

namespace {

using namespace quelto_app_lib::domain::env_text;

TEST(YamlReader, NestedKeysLinesAndIndents) {
  // Entries give key, value, zero-based line and column. The scalar list under profiles, the key
  // with a space and the tab-led line yield none, while a '#' inside quotes stays in the value.
  // Every key after --- takes the [document 2] prefix.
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
  // "colon:x" is a plain scalar, not a key: YAML ends a key at ": ".
  const std::vector<YamlEntry> expected = {
      {"spring.datasource.url", "jdbc:x", 2, 4},  {"spring.port", "8080", 3, 2},
      {"[document 2] server.name", "a #b", 9, 2}, {"[document 2] server.note", "#x", 10, 2},
      {"[document 2] server.empty", "", 12, 2},   {"[document 2] top", "1", 14, 0},
  };
  EXPECT_EQ(yaml_entries(text), expected);
}

TEST(YamlReader, ValuesReadAsYamlReadsThem) {
  struct Case {
    std::string text;
    std::string value;  // of the key "k"
  };
  // Each value is checked against yaml_entries and against libyaml, so escapes, line folding,
  // chomping and indentation indicators, comments, tags and aliases must read the same in both. In
  // ">\n  a\n  b\n\n  c\n   d\n  e\n", a and b join with a space, the blank line becomes one
  // break, and the more-indented " d" keeps the breaks on both sides, giving "a b\nc\n d\ne\n".
  // With "|2" the content indent is fixed at two, so "    a" keeps two spaces.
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
      {"k: >\n  a\n  \t\nz: 1", "a\n\t\n"},
      {"k:\n  jdbc:mysql://localhost/db\nz: 1", "jdbc:mysql://localhost/db"},
      {"k: # note\n\n  part one\n  part two\n", "part one part two"},
      {"k: !!str\n  'quoted: x'", "quoted: x"},
      {"a: &v it\nk: *v", "it"},
  };
  for (const auto& c : cases) {
    const auto entries = yaml_entries(c.text);
    const auto k = std::ranges::find(entries, "k", &YamlEntry::key);
    ASSERT_NE(k, entries.end()) << c.text;
    EXPECT_EQ(k->value, c.value) << c.text;
    const auto read = quelto_test::flatten_yaml(c.text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->at("k"), c.value) << c.text;
  }
  // Lines of a value are never read as keys.
  EXPECT_EQ(yaml_entries("text: |\n  inner: 1\nz: 2\n"),
            (std::vector<YamlEntry>{{"text", "inner: 1\n", 0, 0}, {"z", "2", 2, 0}}));
  // The leading mark and the CRLF break are left out of key and value.
  EXPECT_EQ(yaml_entries("\xEF\xBB\xBF"
                         "a: 1\r\n"),
            (std::vector<YamlEntry>{{"a", "1", 0, 0}}));
}

TEST(QuoteYamlValue, QuotesWhatYamlWouldReadOtherwise) {
  // Plain decimal integers without leading zeros, a plus sign or a negative zero stay bare, as
  // does text that merely starts with a digit, dash or letter. The quoted list holds every other
  // form YAML may read as a number, boolean or null, indicators at the start, and surrounding
  // spaces. It also holds "#", quotes, ": ", a trailing colon, and "-", "?" or ":" followed by a
  // tab.
  const char* bare[] = {"plain", "8080", "-5",          "0",    "a b", "-x",
                        "a,b",   "ünï",  "back\\slash", "yes!", "1st", "v1.2"};
  for (const auto* value : bare) EXPECT_EQ(quote_yaml_value(value), value) << value;
  const char* quoted[] = {
      "",      " a",   "a ",   "a#b",   "it's", "say \"x\"", "k: v", "C:",  "|x",   ">x",    "[a",   "{a",
      "]",     "}",    ",a",   "*ref",  "&a",   "!tag",      "@x",   "`x",  "%x",   "- x",   "-",    "?",
      "yes",   "No",   "ON",   "off",   "true", "False",     "null", "~",   "007",  "08",    "+1",   "-0",
      "1_000", "0x1F", "0o17", "0b101", "1.50", "1.5",       ".5",   "1e5", ".inf", "-.Inf", ".NaN", "1.2.3",
      "=",     "<<",   "-\tx", "?\tx",  ":\tx", "-\t",       "._",   "+.5", "0."};
  for (const auto* value : quoted) {
    // Only the opening quote is checked here; the escaping inside is pinned by the last assertion,
    // which doubles the backslash and escapes both double quotes.
    EXPECT_EQ(quote_yaml_value(value).front(), '"') << value;
  }
  EXPECT_EQ(quote_yaml_value("a\\b \"c\""), "\"a\\\\b \\\"c\\\"\"");
}

TEST(QuoteYamlValue, LongValuesReadBack) {
  // Values this long once overflowed the stack of the number check.
  const std::string values[] = {std::string(40000, '1') + "a", "0x" + std::string(40000, 'f'),
                                "1." + std::string(40000, '5'), std::string(30000, '9'),
                                std::string(30000, '0') + "1"};
  // Each long value is quoted, then read by libyaml and by yaml_entries, so the quoting decision
  // and the reader must both cope with inputs of 30000 to 40000 characters; failures print only
  // the first 8 characters.
  for (const auto& value : values) {
    const auto text = "k: " + quote_yaml_value(value) + "\n";
    const auto read = quelto_test::flatten_yaml(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->at("k"), value) << value.substr(0, 8);
    EXPECT_EQ(yaml_entries(text).at(0).value, value) << value.substr(0, 8);
  }
}

TEST(YamlEditor, SetWritesExactText) {
  const std::string spring = "spring:\n  datasource:\n    url: x\n";
  // Updates rewrite only the value, keeping the key's indent, the spacing after its colon and a
  // trailing comment. A value spread over lines, block scalars included, is replaced by one line,
  // and only the first of two equal keys changes. New keys go after the parent's last child at
  // that child's indent, or the missing path is appended with two-space steps, keeping a missing
  // final break missing. A dotted key on one line is a leaf unless it has children of its own.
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
      {"a dotted parent takes keys", "a.b:\n  c: 1\n", "a.b.d", "2", "a.b:\n  c: 1\n  d: 2\n"},
      {"under a dotted key in a list item", "r:\n- a.b:\n    c: 1\n", "r[0].a.b.d", "2",
       "r:\n- a.b:\n    c: 1\n    d: 2\n"},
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
  // Each refusal names the path and what it holds. An index past the end, or under an absent key,
  // is refused rather than creating list items, and a document prefix must name a document the
  // file has.
  const Case refused[] = {
      {"spring: 1\n", "spring.port", "spring holds a value, not nested keys"},
      {"spring: |\n  x\n", "spring.a.b", "spring holds a value, not nested keys"},
      {"spring:\n  - a\n", "spring.b", "spring holds a list, not nested keys"},
      {"spring:\n- a\n", "spring", "spring holds a list, not a value"},
      {"spring:\n  port: 1\n", "spring", "spring holds nested keys, not a value"},
      {"routes:\n- id: a\n", "routes[1].id", "routes has no item [1]"},
      {"app: 1\n", "routes[0].id", "routes has no item [0]"},
      {"routes:\n  id: a\n", "routes[0].id", "routes holds nested keys, not a list"},
      {"routes:\n- a\n", "routes[0].id", "routes[0] holds a value, not nested keys"},
      {"a: 1\n---\nspring.profiles: dev\n", "[qa] a", "This file has no document [qa]"},
  };
  for (const auto& c : refused) {
    const auto result = set_yaml_variable(c.text, c.key, "v");
    // ASSERT_FALSE ends the test before error() is called on a result that holds text.
    ASSERT_FALSE(result) << c.key;
    EXPECT_EQ(result.error().detail, c.error);
  }
}

TEST(YamlReader, RowsNameTheirDocumentAndListItem) {
  // Documents are named by spring.config.activate.on-profile or spring.profiles, dotted or nested,
  // or else "[document N]" counted from 1; the first document has no prefix. List items count by
  // position, so the bare item "plain" still takes index 1 and the item whose id sits under its
  // dash is routes[2]. The quoted key with a space gives no rows.
  const std::string text =
      "routes:\n"
      "  - id: vets\n"
      "    uri: lb://vets\n"
      "  - plain\n"
      "  -\n"
      "    id: visits\n"
      "\"quoted key\":\n"
      "  hidden: 1\n"
      "---\n"
      "spring.config.activate.on-profile: docker\n"
      "port: 1\n"
      "---\n"
      "port: 2\n"
      "---\n"
      "spring:\n"
      "  profiles: dev\n"
      "port: 3\n";
  std::vector<std::string> keys;
  for (const auto& entry : yaml_entries(text)) keys.push_back(entry.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"routes[0].id", "routes[0].uri", "routes[2].id",
                                            "[docker] spring.config.activate.on-profile", "[docker] port",
                                            "[document 3] port", "[dev] spring.profiles", "[dev] port"}));
  // Two documents for one profile are told apart by their numbers.
  keys.clear();
  for (const auto& entry : yaml_entries("a: 1\n---\nspring.profiles: x\n---\nspring.profiles: x\n")) {
    keys.push_back(entry.key);
  }
  EXPECT_EQ(keys,
            (std::vector<std::string>{"a", "[document 2] spring.profiles", "[document 3] spring.profiles"}));
}

TEST(YamlKeys, ItemIndicesAndDocumentNames) {
  // Accepted keys are dotted paths whose parts are a name with optional [n] suffixes, with an
  // optional "[name] " prefix. Rejected ones end in an index, start a part with one, use a
  // non-digit or empty index, or run text on after it. Also rejected are keys with an empty part,
  // a prefix without its space, or no path after the prefix.
  for (const char* key : {"a", "a[0].b", "a[0][1].b-c", "[docker] server.port", "[document 2] a[3].b"}) {
    EXPECT_TRUE(is_yaml_key(key)) << key;
  }
  for (const char* key : {"a[0]", "a.[0].b", "[0].a", "a[x].b", "a[].b", "a[0]b", "[docker]a", "[] a",
                          "[a[b] c", "[docker] ", "a..b"}) {
    EXPECT_FALSE(is_yaml_key(key)) << key;
  }
}

// The fixture with `old` (found once) replaced by `now`.
std::string with(std::string text, std::string_view old, std::string_view now) {
  // A missing substring fails the first check and then makes replace throw std::out_of_range; the
  // second check makes sure only one place in the fixture changes.
  const auto at = text.find(old);
  EXPECT_NE(at, std::string::npos) << old;
  EXPECT_EQ(text.find(old, at + 1), std::string::npos) << "not unique: " << old;
  return text.replace(at, old.size(), now);
}

std::optional<std::string> listed(std::string_view text, std::string_view key) {
  for (const auto& entry : yaml_entries(text)) {
    if (entry.key == key) return entry.value;
  }
  return std::nullopt;
}

TEST(YamlEditor, EachRowChangesItsOwnEntryOnly) {
  // Three documents: the default one, one named by the nested on-profile key and one by the dotted
  // spring.profiles key.
  const std::string profiles =
      "server:\n  port: 8080\nspring:\n  application:\n    name: app\n"
      "---\nspring:\n  config:\n    activate:\n      on-profile: docker\nserver:\n  port: 8081\n"
      "---\nspring.profiles: dev\nserver:\n  port: 8082\n";
  // routes indents its dashes under the key, while compact puts them at the key's own column.
  const std::string routes =
      "spring:\n  cloud:\n    gateway:\n      routes:\n        - id: vets\n          uri: lb://vets\n"
      "        - id: visits\n          uri: lb://visits # main\n";
  const std::string compact = "routes:\n- id: a\n  uri: x\n- id: b\n  uri: y\nname: n\n";
  const std::string open_block = "a: 1\nb: |\n  x";
  const std::string comment_ends = "k: |\n    text\n  # note\nz: 1\n";
  const std::string kept = "a:\n  k: |+\n    x\n\n\nb: 1\n";
  const std::string indented = " server:\n   port: 1\n";
  const std::string lone_default = "a: 1\n---\nspring.profiles: dev\nb: 2\n";
  struct Case {
    std::string name;
    std::string text;
    std::string key;  // as the row names it
    std::size_t document;
    std::string value;
    std::string after_set;
    std::optional<std::string> after_delete;  // none for a new key
  };
  // Deleting the id on a dash line leaves a bare "-", so the item and its uri stay. Deleting the
  // only key of the first document leaves "---", so the later documents keep their numbers, and a
  // less-indented comment after a block is no part of it. Adding a key after a block that ends the
  // file without a break switches "|" or "|+" to "|-", so the block's value stays "x" once a line
  // follows it.
  const Case cases[] = {
      {"first document", profiles, "server.port", 0, "9090", with(profiles, "8080", "9090"),
       with(profiles, "  port: 8080\n", "")},
      {"profile document", profiles, "[docker] server.port", 1, "9091", with(profiles, "8081", "9091"),
       with(profiles, "  port: 8081\n", "")},
      {"legacy profile document", profiles, "[dev] server.port", 2, "9092", with(profiles, "8082", "9092"),
       with(profiles, "  port: 8082\n", "")},
      {"new key into the first document", profiles, "server.address", 0, "localhost",
       with(profiles, "8080\n", "8080\n  address: localhost\n"), std::nullopt},
      {"new path before the profiles", profiles, "logging.level.root", 0, "info",
       with(profiles, "app\n", "app\nlogging:\n  level:\n    root: info\n"), std::nullopt},
      {"second list item", routes, "spring.cloud.gateway.routes[1].uri", 0, "lb://visits2",
       with(routes, "lb://visits #", "\"lb://visits2\" #"),
       with(routes, "          uri: lb://visits # main\n", "")},
      {"key on the item's dash line", routes, "spring.cloud.gateway.routes[1].id", 0, "api",
       with(routes, "id: visits", "id: api"), with(routes, "- id: visits", "-")},
      {"new field of a list item", routes, "spring.cloud.gateway.routes[0].order", 0, "1",
       with(routes, "lb://vets\n", "lb://vets\n          order: 1\n"), std::nullopt},
      {"list at its key's indent", compact, "routes[1].uri", 0, "z", with(compact, "uri: y", "uri: z"),
       with(compact, "  uri: y\n", "")},
      {"block ending the file", open_block, "b", 0, "y", "a: 1\nb: y", "a: 1\n"},
      {"key after a block ending the file", open_block, "c", 0, "v", "a: 1\nb: |-\n  x\nc: v", std::nullopt},
      {"key after a kept block ending the file", "b: |+\n  x", "c", 0, "v", "b: |-\n  x\nc: v", std::nullopt},
      {"less-indented comment ends a block", comment_ends, "k", 0, "v", "k: v\n  # note\nz: 1\n",
       "  # note\nz: 1\n"},
      {"sibling after a kept block", kept, "a.n", 0, "v", with(kept, "\n\nb:", "\n\n  n: v\nb:"),
       std::nullopt},
      {"indented top-level keys", indented, "name", 0, "v", indented + " name: v\n", std::nullopt},
      {"indented new path", indented, "app.id", 0, "v", indented + " app:\n   id: v\n", std::nullopt},
      {"characters outside YAML's printable set", "k: x\nz: 1\n", "k", 0, "\uFFFE\uFFFF\uFEFF",
       "k: \"\\uFFFE\\uFFFF\\uFEFF\"\nz: 1\n", "z: 1\n"},
      {"the only key of the first document", lone_default, "a", 0, "3", with(lone_default, "a: 1", "a: 3"),
       with(lone_default, "a: 1", "---")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Row keys carry the "[name] " prefix, but read_yaml_documents keys each document by its plain
    // path, so the prefix is cut off and the document index taken from the case.
    const auto path = c.key.starts_with('[') ? c.key.substr(c.key.find("] ") + 2) : c.key;
    const auto before = quelto_test::read_yaml_documents(c.text);
    ASSERT_TRUE(before) << before.error();
    if (c.after_delete) {
      // For existing keys the listing must agree with libyaml before any edit.
      EXPECT_EQ(listed(c.text, c.key), before->at(c.document).at(path));
    }

    const auto set = set_yaml_variable(c.text, c.key, c.value);
    ASSERT_TRUE(set) << set.error().detail;
    EXPECT_EQ(*set, c.after_set);
    EXPECT_EQ(listed(*set, c.key), c.value);
    auto expected = *before;
    // The expected data is libyaml's reading of the original with only this path set in this
    // document, so any change elsewhere in any document fails.
    expected[c.document][path] = c.value;
    EXPECT_EQ(quelto_test::read_yaml_documents(*set), expected);

    if (!c.after_delete) continue;
    const auto removed = remove_yaml_variable(c.text, c.key);
    ASSERT_TRUE(removed) << removed.error().detail;
    EXPECT_EQ(*removed, *c.after_delete);
    EXPECT_EQ(listed(*removed, c.key), std::nullopt);
    expected = *before;
    // Likewise after removal, only this path may be gone.
    expected[c.document].erase(path);
    EXPECT_EQ(quelto_test::read_yaml_documents(*removed), expected);
  }
}

TEST(YamlEditor, RemoveDropsTheFirstLeafOnly) {
  // A removed block takes its lines with it, but the blank line after it stays, and a quoted value
  // over CRLF lines goes whole. Of two equal keys only the first goes. A parent whose last child
  // goes remains as an empty key, and a parent itself is no variable, so naming it gives
  // VariableNotFound.
  EXPECT_EQ(remove_yaml_variable("a: |\n  x\n  y\n\nb: 1", "a"), "\nb: 1");
  EXPECT_EQ(remove_yaml_variable("b: 1\r\na: 'x\r\n  y'", "a"), "b: 1\r\n");
  EXPECT_EQ(remove_yaml_variable("spring:\n  a: 1\n  a: 2\n", "spring.a"), "spring:\n  a: 2\n");
  EXPECT_EQ(remove_yaml_variable("spring:\n  a: 1\n", "spring.a"), "spring:\n");
  EXPECT_EQ(remove_yaml_variable("spring:\n  a: 1\n", "spring").error().kind,
            EnvError::Kind::VariableNotFound);
}

// The listing of `text` is what libyaml reads at each listed place; a row of
// a later document names it by its number.
void expect_listing_as_libyaml(const std::string& text) {
  const auto documents = quelto_test::read_yaml_documents(text);
  ASSERT_TRUE(documents) << documents.error() << "\n" << text;
  for (const auto& entry : yaml_entries(text)) {
    // An unprefixed key belongs to the first document. For "[document 3] port", close is 11 and
    // the number "3" starts after the 10 characters of "[document ", so the index becomes 2.
    std::size_t index = 0;
    std::string key = entry.key;
    if (key.starts_with("[document ")) {
      const auto close = key.find("] ");
      index = std::stoul(key.substr(10, close - 10)) - 1;
      key = key.substr(close + 2);
    }
    // A profile prefix cannot be mapped to an index here, so texts given to this helper must
    // produce only numbered prefixes.
    ASSERT_FALSE(key.starts_with('[')) << "documents by number only: " << entry.key;
    ASSERT_LT(index, documents->size()) << entry.key;
    const auto& document = documents->at(index);
    const auto found = document.find(key);
    // A key absent from libyaml's flattened map is taken as null, which the listing shows as empty
    // text.
    if (found == document.end()) {
      EXPECT_EQ(entry.value, "") << entry.key << " is null in\n" << text;
    } else {
      EXPECT_EQ(entry.value, found->second) << entry.key << " in\n" << text;
    }
  }
}

TEST(YamlEditor, EditsLeaveAFileYamlReads) {
  // crowdin anchors files[0].type as &mdx and reuses it as *mdx in files[1]; merged pulls base
  // into other through a << merge key.
  const std::string crowdin =
      "files:\n  - source: /a/*.md\n    type: &mdx mdx_v1_2\n  - source: /b/*.md\n    type: *mdx\n";
  const std::string merged = "base: &base\n  a: 1\nother:\n  <<: *base\n  b: 2\n";
  const std::string under = "url:\n  jdbc:mysql://localhost/db\nb: 1\n";
  const std::string flow = "k: [a,\n  b]\nm: {x: 1}\nz: 1\n";
  // deep nests 2000 lists on one line under x.
  std::string deep = "x:\n";
  for (int i = 0; i < 2000; ++i) deep += "- ";
  deep += "1\n";
  struct Case {
    std::string name;
    std::string text;
    std::string key;
    std::optional<std::string> value;  // none deletes
    // after holds the expected text, or for a refusal its detail.
    std::string after;                 // the new text, or the refusal
    // listed is the whole listing expected after a successful edit.
    std::map<std::string, std::string> listed;
  };
  // Setting an anchored value keeps the anchor, so the alias lists the new value, while deleting a
  // node an alias or merge still uses is refused with the alias's line. The !!int tag goes when
  // the new value is no integer. A whitespace line with a tab that would end up first or right
  // after a quoted value is emptied, and a tab before a comment becomes a space. Flow collections
  // and whole-document scalars or lists take no keys, while comment-only texts, bare or anchored
  // markers, flow keys and complex keys do.
  const Case cases[] = {
      {"an alias lists the anchor's value",
       crowdin,
       "files[0].type",
       "v2",
       "files:\n  - source: /a/*.md\n    type: &mdx v2\n  - source: /b/*.md\n    type: *mdx\n",
       {{"files[0].source", "/a/*.md"},
        {"files[0].type", "v2"},
        {"files[1].source", "/b/*.md"},
        {"files[1].type", "v2"}}},
      {"an anchor in use stays",
       crowdin,
       "files[0].type",
       std::nullopt,
       "files[0].type is used by *mdx on line 5",
       {}},
      {"an alias goes",
       crowdin,
       "files[1].type",
       std::nullopt,
       "files:\n  - source: /a/*.md\n    type: &mdx mdx_v1_2\n  - source: /b/*.md\n",
       {{"files[0].source", "/a/*.md"}, {"files[0].type", "mdx_v1_2"}, {"files[1].source", "/b/*.md"}}},
      {"an alias takes a value of its own",
       crowdin,
       "files[1].type",
       "md",
       "files:\n  - source: /a/*.md\n    type: &mdx mdx_v1_2\n  - source: /b/*.md\n    type: md\n",
       {{"files[0].source", "/a/*.md"},
        {"files[0].type", "mdx_v1_2"},
        {"files[1].source", "/b/*.md"},
        {"files[1].type", "md"}}},
      {"the last key of a merged block stays",
       merged,
       "base.a",
       std::nullopt,
       "base.a is used by *base on line 4",
       {}},
      {"an empty anchored key keeps its anchor",
       "k: &a # note\nc: *a\n",
       "k",
       "v",
       "k: &a v # note\nc: *a\n",
       {{"k", "v"}, {"c", "v"}}},
      {"a tag of another type goes", "port: !!int 8080\n", "port", "80a", "port: 80a\n", {{"port", "80a"}}},
      {"a blank line with a tab is never first",
       "a: 1\n \t\nb: 2\n",
       "a",
       std::nullopt,
       "\nb: 2\n",
       {{"b", "2"}}},
      {"nor after a quoted value",
       "a: 1\n \t\nb: 2\n",
       "a",
       "x:",
       "a: \"x:\"\n\nb: 2\n",
       {{"a", "x:"}, {"b", "2"}}},
      {"nor after a new key",
       "s:\n  a: 1\n   \t\nb: 2\n",
       "s.c",
       "x:",
       "s:\n  a: 1\n  c: \"x:\"\n\nb: 2\n",
       {{"s.a", "1"}, {"s.c", "x:"}, {"b", "2"}}},
      {"no tab after a quoted value",
       "a: x\t# c\nb: y\t\n",
       "a",
       "x:",
       "a: \"x:\" # c\nb: y\t\n",
       {{"a", "x:"}, {"b", "y"}}},
      {"a quoted key is its text",
       "\"spring\":\n  port: 1\n",
       "spring.x",
       "2",
       "\"spring\":\n  port: 1\n  x: 2\n",
       {{"spring.port", "1"}, {"spring.x", "2"}}},
      {"a document ended by dots stays one", "a: 1\n...\n", "a", std::nullopt, "---\n...\n", {}},
      {"a value under its key is replaced there",
       under,
       "url",
       "jdbc:h2:mem",
       "url:\n  \"jdbc:h2:mem\"\nb: 1\n",
       {{"url", "jdbc:h2:mem"}, {"b", "1"}}},
      {"over all its lines",
       "url: # db\n  part one\n  part two\nb: 1\n",
       "url",
       "x",
       "url: # db\n  x\nb: 1\n",
       {{"url", "x"}, {"b", "1"}}},
      {"and deleted with them",
       "url: # db\n  part one\n  part two\nb: 1\n",
       "url",
       std::nullopt,
       "b: 1\n",
       {{"b", "1"}}},
      {"no key goes under it", under, "url.user", "sa", "url holds a value, not nested keys", {}},
      {"a flow list is no text", flow, "k", "x", "k holds a list, not a value", {}},
      {"nor a flow mapping", flow, "m", "x", "m holds nested keys, not a value", {}},
      {"no key goes into a flow list", flow, "k.x", "1", "k holds a list, not nested keys", {}},
      {"a flow list over lines stays whole", flow, "z", "2", "k: [a,\n  b]\nm: {x: 1}\nz: 2\n", {{"z", "2"}}},
      // A key after a document that is no block of keys would break it.
      {"no key after a scalar", "oyh\n", "a.b", "x", "This document holds a value, not keys", {}},
      {"nor after one on the marker's line",
       "--- oyh\n",
       "a",
       "x",
       "This document holds a value, not keys",
       {}},
      {"nor after an anchored scalar", "&r oyh\n", "a", "x", "This document holds a value, not keys", {}},
      {"nor after a block scalar, whose lines are text",
       "|\n  a: 1\n",
       "b",
       "x",
       "This document holds a value, not keys",
       {}},
      {"nor on the marker's line", "--- >\n  a: 1\n", "a", "x", "This document holds a value, not keys", {}},
      {"nor after a flow mapping", "{a: 1,\n b: 2}\n", "c", "x", "This document holds a value, not keys", {}},
      {"nor after a list", "- a: 1\n- b\n", "a", "x", "This document holds a list, not keys", {}},
      {"nor after a flow list", "[a,\n b: 1]\n", "c", "x", "This document holds a list, not keys", {}},
      {"nor in the scalar document of two",
       "oyh\n---\na: 1\n",
       "b",
       "x",
       "This document holds a value, not keys",
       {}},
      {"the other takes it",
       "oyh\n---\na: 1\n",
       "[document 2] b",
       "x",
       "oyh\n---\na: 1\nb: x\n",
       {{"[document 2] a", "1"}, {"[document 2] b", "x"}}},
      {"nor in a list after keys",
       "a: 1\n---\n- b\n",
       "[document 2] c",
       "x",
       "This document holds a list, not keys",
       {}},
      {"a text of comments takes keys",
       "# only a note\n",
       "a.b",
       "x",
       "# only a note\na:\n  b: x\n",
       {{"a.b", "x"}}},
      {"and a bare marker", "---", "a", "x", "---\na: x", {{"a", "x"}}},
      {"and an ended empty document", "--- # c\n...\n", "a", "x", "--- # c\na: x\n...\n", {{"a", "x"}}},
      {"and an anchor that waits for its node", "--- &r\n", "a", "x", "--- &r\na: x\n", {{"a", "x"}}},
      {"a flow key opens keys", "[a, b]: 1\n", "c", "x", "[a, b]: 1\nc: x\n", {{"c", "x"}}},
      {"and a complex key", "? a\n: 1\n", "c", "x", "? a\n: 1\nc: x\n", {{"c", "x"}}},
      {"a deep list on one line stays as it is", deep, "y", "x", deep + "y: x\n", {{"y", "x"}}},
      {"and takes no key", deep, "x.a", "x", "x holds a list, not nested keys", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The original text must already list as libyaml reads it.
    expect_listing_as_libyaml(c.text);
    const auto edited =
        c.value ? set_yaml_variable(c.text, c.key, *c.value) : remove_yaml_variable(c.text, c.key);
    // Every refusal text above lacks a final newline, and every success either lists entries or
    // ends with one, which is how the two are told apart.
    if (c.listed.empty() && !c.after.ends_with('\n')) {
      ASSERT_FALSE(edited) << *edited;
      EXPECT_EQ(edited.error().detail, c.after);
      continue;
    }
    ASSERT_TRUE(edited) << edited.error().detail;
    EXPECT_EQ(*edited, c.after);
    // The edited text must also list as libyaml reads it, and the whole listing must match, so no
    // other row appears or disappears.
    expect_listing_as_libyaml(*edited);
    std::map<std::string, std::string> listed;
    for (const auto& entry : yaml_entries(*edited)) listed[entry.key] = entry.value;
    EXPECT_EQ(listed, c.listed);
  }
}

}  // namespace
