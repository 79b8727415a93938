#include "domain/env_text/env_json.hpp"

#include <gtest/gtest.h>

#include "domain/env_text/env_edit.hpp"
#include "support/env_text_support.hpp"

namespace {

using namespace quelto_app_lib::domain::env_text;
using Vars = std::vector<EnvVariable>;

TEST(EnvJsonReader, ScalarsInOrder) {
  const auto file = parse_env_file(
      "env.json", EnvFormat::Json,
      R"({"a": 1, "b": true, "c": null, "d": "x", "e": [1], "f": {"g": 1}, "h": 1.50, "i": -3, "j": 1e2, "k": false})");
  EXPECT_FALSE(file.error);
  EXPECT_EQ(
      file.variables,
      (Vars{
          {"a", "1"}, {"b", "true"}, {"d", "x"}, {"h", "1.5"}, {"i", "-3"}, {"j", "100.0"}, {"k", "false"}}));
}

TEST(EnvJsonReader, ErrorsStayInTheRecord) {
  struct Case {
    std::string text;
    std::optional<std::string> error;
  };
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
    EXPECT_EQ(file.label, "Dart define");
  }
}

TEST(EnvJsonEditor, SetKeepsTypesThatReadBackAlike) {
  const EditCase cases[] = {
      {"bool stays bool", R"({"flag": true})", "flag", "false", "{\n  \"flag\": false\n}\n"},
      {"bool to text", R"({"flag": true})", "flag", "yes", "{\n  \"flag\": \"yes\"\n}\n"},
      {"number stays number", R"({"n": 1})", "n", "42", "{\n  \"n\": 42\n}\n"},
      {"fraction stays number", R"({"n": 1})", "n", "-3.5", "{\n  \"n\": -3.5\n}\n"},
      {"leading zero becomes text", R"({"n": 1})", "n", "007", "{\n  \"n\": \"007\"\n}\n"},
      {"trailing zero becomes text", R"({"n": 1})", "n", "1.50", "{\n  \"n\": \"1.50\"\n}\n"},
      {"huge integer becomes text", R"({"n": 1})", "n", "123456789012345678901234567890",
       "{\n  \"n\": \"123456789012345678901234567890\"\n}\n"},
      {"new key is text", R"({"a": "x"})", "b", "true", "{\n  \"a\": \"x\",\n  \"b\": \"true\"\n}\n"},
      {"keeps place", R"({"a": "1", "b": "2"})", "a", "9", "{\n  \"a\": \"9\",\n  \"b\": \"2\"\n}\n"},
      {"empty file", "  ", "K", "v", "{\n  \"K\": \"v\"\n}\n"},
      {"escapes", "{}", "K", "a\\\"é\t", "{\n  \"K\": \"a\\\\\\\"é\\t\"\n}\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(edit_env_text(EnvFormat::Json, c.before, c.key, c.value, EnvOperation::Set), c.after) << c.name;
  }
}

TEST(EnvJsonEditor, DeleteKeepsTheOrderOfTheOthers) {
  EXPECT_EQ(remove_json_variable(R"({"a": 1, "b": 2, "c": 3})", "a"), "{\n  \"b\": 2,\n  \"c\": 3\n}\n");
  EXPECT_EQ(remove_json_variable(R"({"a": 1, "b": 2})", "b"), "{\n  \"a\": 1\n}\n");
  EXPECT_EQ(remove_json_variable(R"({"a": 1})", "x").error().kind, EnvError::Kind::VariableNotFound);
}

TEST(EnvJsonEditor, UnreadableTextIsNotRewritten) {
  const auto set = [](std::string_view text) {
    return edit_env_text(EnvFormat::Json, text, "k", "v", EnvOperation::Set);
  };
  EXPECT_EQ(set("[]").error().detail, "env.json must be an object");
  EXPECT_EQ(set("{").error().kind, EnvError::Kind::Parse);
  EXPECT_EQ(set(std::string(5000, '[')).error().detail.substr(0, 24), "recursion limit exceeded");
  EXPECT_EQ(remove_json_variable("", "k").error().kind, EnvError::Kind::Parse);
  // Invalid UTF-8 inside a string is refused rather than replaced.
  EXPECT_EQ(set("{\"a\": \"\xFF\"}").error().kind, EnvError::Kind::Parse);
}

}  // namespace
