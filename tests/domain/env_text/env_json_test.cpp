/*
 * Checks the env.json reader and editor. parse_env_file lists top-level scalar members, keeps
 * numbers as written and stores parse errors in the returned record. edit_env_text rewrites only a
 * member's value text, and remove_json_variable drops members together with their commas.
 */
#include "domain/env_text/env_json.hpp"

#include <gtest/gtest.h>

#include "domain/env_text/env_edit.hpp"
#include "support/env_text_support.hpp"

namespace {

using namespace quelto_app_lib::domain::env_text;
using Vars = std::vector<EnvVariable>;

// Null, arrays and objects are not listed. The repeated d is listed once, at its first position,
// with the last value. 1.50, 1e2 and the 24-digit integer keep their exact text.
TEST(EnvJsonReader, ScalarsInOrderNumbersAsWritten) {
  const auto file = parse_env_file(
      "env.json", EnvFormat::Json,
      R"({"a": 1, "b": true, "c": null, "d": "x", "e": [1], "f": {"g": 1}, "h": 1.50, "i": -3, "j": 1e2,)"
      R"( "k": false, "l": 123456789012345678901234, "d": "last"})");
  EXPECT_FALSE(file.error);
  EXPECT_EQ(file.variables, (Vars{{"a", "1"},
                                  {"b", "true"},
                                  {"d", "last"},
                                  {"h", "1.50"},
                                  {"i", "-3"},
                                  {"j", "1e2"},
                                  {"k", "false"},
                                  {"l", "123456789012345678901234"}}));
}

TEST(EnvJsonReader, ErrorsStayInTheRecord) {
  struct Case {
    std::string text;
    std::optional<std::string> error;
  };
  // Blank text is no error and lists nothing. The depth cap counts the object brace: 128 brackets
  // read and the 129th fails at column 129. After the five bytes {"a":, the brace and 127 brackets
  // read, and column 133 fails.
  const Case cases[] = {
      {"", std::nullopt},
      {" \n\t", std::nullopt},
      {"[1]", "env.json must be an object"},
      {"\"x\"", "env.json must be an object"},
      {"{\n  \"a\": 1,\n}", "trailing comma at line 3 column 1"},
      {std::string(200, '[') + std::string(200, ']'), "recursion limit exceeded at line 1 column 129"},
      {"{\"a\":" + std::string(100000, '['), "recursion limit exceeded at line 1 column 133"},
  };
  for (const auto& c : cases) {
    const auto file = parse_env_file("env.json", EnvFormat::Json, c.text);
    EXPECT_EQ(file.error, c.error) << c.text.substr(0, 20);
    EXPECT_TRUE(file.variables.empty());
    // The label stays Dart define even when reading fails.
    EXPECT_EQ(file.label, "Dart define");
  }
}

TEST(EnvJsonEditor, SetChangesTheMemberValueTextOnly) {
  // A value keeps the member's kind only when it is valid for that kind. true and false stay
  // booleans. A valid, finite JSON number stays a number with its text as typed, while 007 and
  // 1e999 become strings. New members are written as strings, on the same line as their neighbours
  // or indented like them. An empty file gets a new object using the file's line ending.
  const EditCase cases[] = {
      {"bool stays bool", R"({"flag": true})", "flag", "false", R"({"flag": false})"},
      {"bool to text", R"({"flag": true})", "flag", "yes", R"({"flag": "yes"})"},
      {"number stays number", R"({"n": 1})", "n", "42", R"({"n": 42})"},
      {"fraction stays number", R"({"n": 1})", "n", "-3.5", R"({"n": -3.5})"},
      {"number as typed", R"({"n": 1})", "n", "1.50", R"({"n": 1.50})"},
      {"big number as typed", R"({"n": 1})", "n", "123456789012345678901234567890",
       R"({"n": 123456789012345678901234567890})"},
      {"leading zero becomes text", R"({"n": 1})", "n", "007", R"({"n": "007"})"},
      {"out of range becomes text", R"({"n": 1})", "n", "1e999", R"({"n": "1e999"})"},
      {"object becomes text", R"({"o": {"a": 1}, "b": 2})", "o", "x", R"({"o": "x", "b": 2})"},
      {"new key is text, on the line", R"({"a": "x"})", "b", "true", R"({"a": "x", "b": "true"})"},
      {"new key follows the colon", R"({"a":"x"})", "b", "1", R"({"a":"x", "b":"1"})"},
      {"keeps place", R"({"a": "1", "b": "2"})", "a", "9", R"({"a": "9", "b": "2"})"},
      {"every member of the key", R"({"a": 1, "a": 2})", "a", "3", R"({"a": 3, "a": 3})"},
      {"escaped key", R"({"\u0041": "1"})", "A", "2", R"({"\u0041": "2"})"},
      {"empty file", "  ", "K", "v", "{\n  \"K\": \"v\"\n}\n"},
      {"empty object", "{}\r\n", "K", "a\\\"é\t", "{\r\n  \"K\": \"a\\\\\\\"é\\t\"\r\n}\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edit_env_text(EnvFormat::Json, c.before, c.key, c.value, EnvOperation::Set), c.after) << c.name;
  }
}

// Every member of the key goes. The comma removed is the member's own following one, or the one
// before it for the last member, so {"a": 1, "a": 2} becomes {}.
TEST(EnvJsonEditor, DeleteTakesTheMemberAndItsComma) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a": 1, "b": 2, "c": 3})", R"({"b": 2, "c": 3})"},
      {R"({"a": 1, "b": 2, "a": 3})", R"({"b": 2})"},
      {R"({"a": 1, "a": 2})", R"({})"},
      {"{\n  \"a\": 1\n}\n", "{\n}\n"},
      {"{\n  \"b\": 2,\n  \"a\": [1,\n    2]\n}", "{\n  \"b\": 2\n}"},
  };
  for (const auto& [before, after] : cases) EXPECT_EQ(remove_json_variable(before, "a"), after) << before;
  EXPECT_EQ(remove_json_variable(R"({"a": 1})", "x").error().kind, EnvError::Kind::VariableNotFound);
}

TEST(EnvJsonEditor, UnreadableTextIsNotRewritten) {
  const auto set = [](std::string_view text) {
    return edit_env_text(EnvFormat::Json, text, "k", "v", EnvOperation::Set);
  };
  // Text that does not parse as an object is refused, not repaired. Remove on empty text is a
  // parse error, while set on blank text builds a new object.
  EXPECT_EQ(set("[]").error().detail, "env.json must be an object");
  EXPECT_EQ(set("{").error().kind, EnvError::Kind::Parse);
  EXPECT_EQ(set(std::string(5000, '[')).error().detail.substr(0, 24), "recursion limit exceeded");
  EXPECT_EQ(remove_json_variable("", "k").error().kind, EnvError::Kind::Parse);
  // Invalid UTF-8 inside a string is refused rather than replaced.
  EXPECT_EQ(set("{\"a\": \"\xFF\"}").error().kind, EnvError::Kind::Parse);
}

}  // namespace
