/*
 * Checks the reader and editor for an Angular environment file, whose variables are the properties
 * of the object assigned to the exported environment constant. parse_env_file and
 * angular_variables list only properties whose value is a plain literal. parse_object_properties
 * keeps each property's raw text beside its literal value, and angular_value_literal picks how a
 * new value is written from the old raw text. edit_env_text and remove_angular_variable rewrite
 * the text in place, leaving the comments, spacing and line endings of untouched parts as they
 * were.
 */
#include "domain/env_text/angular_environment.hpp"

#include <gtest/gtest.h>

#include "domain/env_text/env_edit.hpp"
#include "support/env_text_support.hpp"

namespace {

using namespace quelto_app_lib::domain::env_text;
using Vars = std::vector<EnvVariable>;

TEST(AngularReader, ListsPlainLiterals) {
  // Only booleans, numbers and single- or double-quoted strings are listed, with quotes removed
  // and escapes read. process.env.X, the nested object, the template text, the array and the call
  // are skipped.
  const std::string text =
      "// header { not the object }\n"
      "export const environment = {\n"
      "  production: false,\n"
      "  apiUrl: 'abc', // comment\n"
      "  timeout: 3000,\n"
      "  build: process.env.X,\n"
      "  \"quoted-key\": \"a\\\"b\",\n"
      "  nested: { a: '}' },\n"
      "  tpl: `x${1}`,\n"
      "  list: [1, 2],\n"
      "  /* block */ neg: -1.5,\n"
      // Comments inside brackets belong to the nested value, brackets and
      // quotes in them included.
      "  arr: [1, // one ]\n 2 /* it's ) */],\n"
      "  call: f(/* ( */ 1),\n"
      // A line separator ends a comment; JavaScript blanks stand between tokens.
      "  ls: 1, // note\u2028  next:\u00A0\u2003'n'\uFEFF,\n"
      "};\n";
  const auto file = parse_env_file("src/environments/environment.ts", EnvFormat::Angular, text);
  EXPECT_FALSE(file.error);
  EXPECT_EQ(file.variables, (Vars{{"production", "false"},
                                  {"apiUrl", "abc"},
                                  {"timeout", "3000"},
                                  {"quoted-key", "a\"b"},
                                  {"neg", "-1.5"},
                                  {"ls", "1"},
                                  {"next", "n"}}));
}

TEST(AngularReader, ErrorTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {"const x = 1;", "No environment object"},
      {"export const environment;", "No environment object"},
      {"export const environment = null;", "No environment object"},
      {"export const environment = { a: 1", "Unclosed environment object"},
      {"export const environment = { a: 'x }", "Unclosed environment object"},
      {"export const environment = { a: 1 // x", "Unclosed environment object"},
      {"export const environment = { : 1 };", "Expected a property name"},
      {"export const environment = { flag 'x' };", "Expected ':' after flag"},
      {"export const environment = { a: };", "Expected a property value"},
      {"export const environment = { a: 1 ) };", "Expected a property name"},
      {"export const environment = { a: f('x) };", "Unclosed environment object"},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_EQ(parse_env_file("e.ts", EnvFormat::Angular, text).error, error) << text;
  }
  // Outside an environment object, the same unclosed quote gives a narrower message that names
  // either the property name or the string.
  EXPECT_EQ(parse_object_properties("'a: 1").error(), "Unclosed property name");
  EXPECT_EQ(parse_object_properties("a: f('x)").error(), "Unclosed string");
  EXPECT_EQ(parse_object_properties("a: 'x").error(), "Unclosed string");
}

TEST(AngularReader, PropertiesKeepRawValues) {
  // A quoted text that more code follows is an expression, not a literal.
  const auto properties =
      parse_object_properties("a: 1 b: 'x' c: f(1, 2), d: 'y' /* c */ + 'z', e: 2 // n\n, f: 'x' /* c */");
  ASSERT_TRUE(properties);
  // Property a has no literal because its value runs up to the next comma and so takes in b and c.
  // A comment after a value, as on e and f, still leaves that value a literal, while "+ 'z'" does
  // not.
  const std::vector<EnvProperty> expected = {
      {"a", "1 b: 'x' c: f(1, 2)", std::nullopt},
      {"d", "'y' /* c */ + 'z'", std::nullopt},
      {"e", "2", "2"},
      {"f", "'x'", "x"},
  };
  EXPECT_EQ(*properties, expected);
}

TEST(AngularValueLiteral, FollowsTheOldValue) {
  struct Case {
    std::optional<std::string> old_raw;
    std::string value;
    std::string written;
  };
  // A number stays bare only without a leading zero, so "007" and "0123" get quotes. Once the old
  // value was a string, every new value is quoted, with its quote and backslash escaped. With no
  // old raw text, a value is bare only if it reads as true, false or such a number, and an empty
  // value becomes ''.
  const Case cases[] = {
      {"false", "true", "true"},
      {"false", "yes", "'yes'"},
      {"3000", "8080", "8080"},
      {"3000", "-1.5", "-1.5"},
      {"3000", "007", "'007'"},
      {"3000", "abc", "'abc'"},
      {"'abc'", "true", "'true'"},
      {"'abc'", "42", "'42'"},
      {"'abc'", "it's \\ ok", "'it\\'s \\\\ ok'"},
      {std::nullopt, "true", "true"},
      {std::nullopt, "12", "12"},
      {std::nullopt, "0.5", "0.5"},
      {std::nullopt, "00.5", "'00.5'"},
      {std::nullopt, "0123", "'0123'"},
      {std::nullopt, "", "''"},
  };
  for (const auto& c : cases) {
    const auto old = c.old_raw ? std::optional<std::string_view>(*c.old_raw) : std::nullopt;
    EXPECT_EQ(angular_value_literal(old, c.value), c.written) << c.value;
  }
}

TEST(AngularEditor, SetChangesOnlyTheProperty) {
  const std::string head = "import x from 'y';\n\nexport const environment = {";
  const std::string commented = head + "\n  // top\n  a: 1, // one\n\n  /* b */\n  b: 2\n};\n";
  const EditCase cases[] = {
      {"bool stays bare, comment stays", head + "\n  production: false, // c\n};\n", "production", "true",
       head + "\n  production: true, // c\n};\n"},
      {"string gets quoted true", head + " apiUrl: \"x\" };", "apiUrl", "true", head + " apiUrl: 'true' };"},
      {"single quote escaped", head + "a: 'x'};\nexport const y = 1;", "a", "it's",
       head + "a: 'it\\'s'};\nexport const y = 1;"},
      {"new property on the same line", head + "a: 1, b: f()};\n", "c", "x",
       head + "a: 1, b: f(), c: 'x'};\n"},
      {"new property on a line of its own, comma added", commented, "c", "x",
       head + "\n  // top\n  a: 1, // one\n\n  /* b */\n  b: 2,\n  c: 'x',\n};\n"},
      {"first property after comments", head + "\n    // only\n};\n", "c", "1",
       head + "\n    // only\n  c: 1,\n};\n"},
      {"first property in {}", head + "};", "c", "1", head + "\n  c: 1,\n};"},
      {"follows the indent and line ending", "export const environment = {\r\n    a: 1,\r\n};", "b", "2",
       "export const environment = {\r\n    a: 1,\r\n    b: 2,\r\n};"},
      {"a key that is no identifier is quoted", head + "};", "my-key", "v", head + "\n  'my-key': 'v',\n};"},
      {"controls are escaped", head + "a: ''};", "a", "x\x1B\x7F\u2028\t",
       head + "a: 'x\\x1B\\x7F\\u2028\t'};"},
      {"empty file", "", "apiUrl", "x", "export const environment = {\n  apiUrl: 'x',\n};\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edit_env_text(EnvFormat::Angular, c.before, c.key, c.value, EnvOperation::Set), c.after)
        << c.name;
  }
}

TEST(AngularReader, StringsReadAsJavaScriptReadsThem) {
  // Escapes decode as JavaScript does them. The braced code point and the surrogate pair give the
  // same four-byte character. An unknown escape such as \d drops its backslash, and \0 gives a NUL
  // character.
  const std::string text =
      "export const environment = { a: 'tab\\there', b: \"\\x41\\u00e9\\u{1F600}\\uD83D\\uDE00\", c: "
      "'C:\\dir', "
      "d: 'it\\'s \\\\ ok', e: '\\0' };";
  EXPECT_EQ(angular_variables(text), (std::vector<EnvVariable>{{"a", "tab\there"},
                                                               {"b", "A\u00e9\U0001F600\U0001F600"},
                                                               {"c", "C:dir"},
                                                               {"d", "it's \\ ok"},
                                                               {"e", std::string(1, '\0')}}));
}

TEST(AngularEditor, Failures) {
  const auto set = [](std::string_view text, std::string_view key) {
    return edit_env_text(EnvFormat::Angular, text, key, "v", EnvOperation::Set);
  };
  // A property whose value is an expression cannot be set.
  EXPECT_EQ(set("export const environment = { build: process.env.X };", "build").error().detail,
            "build is not a simple value");
  EXPECT_EQ(set("const a = {};", "a").error().detail, "No environment object");
  // A getter, method or shorthand after a property of the name replaces it.
  for (const auto* text :
       {"export const environment = { a: 'x', get a() { return 1; } };",
        "export const environment = { a: 'x', a() {} };", "export const environment = { a: 'x', a };"}) {
    EXPECT_EQ(set(text, "a").error().detail, "a is not a simple value") << text;
    // Such a name is also left out of the listing, since the later form wins over the literal.
    EXPECT_EQ(angular_variables(text), std::vector<EnvVariable>{}) << text;
  }
  // Empty text has no object to remove from. A missing key is reported with its own error kind
  // rather than as unchanged text.
  EXPECT_EQ(remove_angular_variable("", "a").error().detail, "No environment object");
  EXPECT_EQ(remove_angular_variable("export const environment = { a: 1 };", "b").error().kind,
            EnvError::Kind::VariableNotFound);
}

TEST(AngularEditor, DeleteDropsEveryPropertyOfTheKeyAndNothingElse) {
  // Every property named a goes, each with the comma after it, which leaves "b: 2, ".
  EXPECT_EQ(remove_angular_variable("export const environment = { a: 1, b: 2, a: 3 };", "a"),
            "export const environment = { b: 2, };");
  // A property on its own line goes with that line, its trailing comment and its line ending,
  // while the comment lines and the blank line around it stay.
  EXPECT_EQ(remove_angular_variable("export const environment = {\r\n  // top\r\n  a: 1, // one\r\n\r\n"
                                    "  /* b */\r\n  b: 2\r\n};",
                                    "a"),
            "export const environment = {\r\n  // top\r\n\r\n  /* b */\r\n  b: 2\r\n};");
}

}  // namespace

namespace {

// Feeds 200,000 levels of brackets, of template substitutions and of substitutions that never
// close to the readers. An Angular text may either parse, then listing only b and letting b be
// set, or fail with an error. The JSON text is always expected to fail with an error, and neither
// may exhaust the stack.
TEST(EnvTextDepth, DeepNestingEndsWithoutExhaustingTheStack) {
  const auto repeat = [](std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  constexpr std::size_t kDeep = 200'000;
  const std::string head = "export const environment = { a: ";
  const std::pair<EnvFormat, std::string> cases[] = {
      {EnvFormat::Angular, head + repeat("([{", kDeep) + repeat("}])", kDeep) + ", b: 1 };"},
      {EnvFormat::Angular, head + repeat("`${", kDeep) + repeat("}`", kDeep) + ", b: 1 };"},
      {EnvFormat::Angular, head + repeat("`${", kDeep) + " };"},
      {EnvFormat::Json, "{\"a\": " + repeat("[", kDeep) + repeat("]", kDeep) + ", \"b\": 1}"},
  };
  for (const auto& [format, text] : cases) {
    const auto file = parse_env_file("f", format, text);
    if (format == EnvFormat::Angular && !file.error) {
      EXPECT_EQ(file.variables, (std::vector<EnvVariable>{{"b", "1"}}));
      EXPECT_TRUE(edit_env_text(format, text, "b", "2", EnvOperation::Set));
    } else {
      EXPECT_TRUE(file.error);
    }
  }
}

}  // namespace
