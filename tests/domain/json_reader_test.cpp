/*
 * Tests the JSON reader: syntax errors with their message, line and column, how values and member
 * order come out through dump(), how integer and float kinds are kept, and how a Checks object
 * passed in ReadOptions can refuse keys and values at their position. It also covers error_text,
 * describe_value and parse_number, which reads a single number from a whole string.
 */
#include "domain/json_reader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace json_reader = quelto_app_lib::domain::json_reader;
using quelto_app_lib::Json;
using namespace std::string_literals;

// Line is counted from one; column is the number of characters read on that line, so an error
// right after a newline reports column 0.
struct ErrorCase {
  std::string text;
  std::string message;
  std::size_t line;
  std::size_t column;
};

// ASSERT_FALSE ends the check before error() is read if the text unexpectedly parsed.
void expect_error(const ErrorCase& c, const json_reader::ReadOptions& options) {
  SCOPED_TRACE(c.text);
  const auto result = json_reader::parse(c.text, options);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, c.message);
  EXPECT_EQ(result.error().line, c.line);
  EXPECT_EQ(result.error().column, c.column);
}

TEST(JsonReader, ReportsSyntaxErrorsWithLineAndColumn) {
  // The last row sets the nesting limit: 129 opening brackets fail at column 129, while 128 nested
  // levels parse in the value test; "1e400" fails as out of range, though "1e-400" later reads as
  // 0.0.
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value", 1, 0},
      {"   \n", "EOF while parsing a value", 2, 0},
      {"{", "EOF while parsing an object", 1, 1},
      {"[1,", "EOF while parsing a list", 1, 3},
      {"\"abc", "EOF while parsing a string", 1, 4},
      {"[1,]", "trailing comma", 1, 4},
      {"{\"a\":1,}", "trailing comma", 1, 8},
      {"{\n  \"a\": [1,\n  2,\n]\n}", "trailing comma", 4, 1},
      {"{\"a\" 1}", "expected `:`", 1, 6},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
      {"[1 2]", "expected `,` or `]`", 1, 4},
      {"{1:2}", "key must be a string", 1, 2},
      {"{\"a\":1,2}", "key must be a string", 1, 8},
      {"@", "expected value", 1, 1},
      {"[tru]", "expected ident", 1, 5},
      {"nul", "EOF while parsing a value", 1, 3},
      {"\"a\\x\"", "invalid escape", 1, 4},
      {"\"\\u12G4\"", "invalid escape", 1, 6},
      {"\"\\u12", "EOF while parsing a string", 1, 5},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string", 2, 0},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"a\xFF\"", "invalid unicode code point", 1, 3},
      {"\"\\ud800\"", "unexpected end of hex escape", 1, 7},
      {"\"\\udc00\"", "lone leading surrogate in hex escape", 1, 7},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
      {"01", "invalid number", 1, 2},
      {"-", "EOF while parsing a value", 1, 1},
      {"-a", "invalid number", 1, 2},
      {"1.", "EOF while parsing a value", 1, 2},
      {"1.x", "invalid number", 1, 3},
      {"1e+", "EOF while parsing a value", 1, 3},
      {"1ex", "invalid number", 1, 3},
      {"1e400", "number out of range", 1, 5},
      {"[1] x", "trailing characters", 1, 5},
      {std::string(129, '['), "recursion limit exceeded", 1, 129},
  };
  for (const auto& c : cases) expect_error(c, {});
}

TEST(JsonReader, ErrorTextNamesThePosition) {
  // The message is followed by " at line L column C" with the stored numbers.
  EXPECT_EQ(json_reader::error_text({"trailing comma", 4, 1}), "trailing comma at line 4 column 1");
}

struct ValueCase {
  std::string text;
  std::string dump;
};

TEST(JsonReader, ReadsValuesKeepingMemberOrder) {
  // A repeated key keeps its first position and its last value, so "a" comes before "b" with value
  // 3; integers beyond the 64-bit ranges turn into doubles, such as 18446744073709551616 into
  // 1.8446744073709552e+19, while "-0" stays an integer and dumps as 0.
  const ValueCase cases[] = {
      {" {\"b\":1, \"a\":[true,false,null]} \r\n", R"({"b":1,"a":[true,false,null]})"},
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"("\"\\\/\b\f\n\r\t\u00e9\u0000")", "\"\\\"\\\\/\\b\\f\\n\\r\\té\\u0000\""},
      {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {"[1.50, 1e2, -0, 1e-400, 4.9e-324]", "[1.5,100.0,0,0.0,5e-324]"},
      {"[18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]",
       "[18446744073709551615,1.8446744073709552e+19,-9223372036854775808,-9.223372036854776e+18]"},
      {"{}", "{}"},
      {"[ ]", "[]"},
      // Editors that save a byte-order mark expect it read as nothing.
      {"\xEF\xBB\xBF{\"a\": 1}", R"({"a":1})"},
      {std::string(128, '[') + std::string(128, ']'), std::string(128, '[') + std::string(128, ']')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto result = json_reader::parse(c.text);
    ASSERT_TRUE(result.has_value()) << json_reader::error_text(result.error());
    EXPECT_EQ(result->dump(), c.dump);
  }
}

TEST(JsonReader, KeepsIntegersIntegral) {
  // A number without a decimal point or exponent stays integral, unsigned when non-negative and
  // signed when negative; "5.0" and "5e0" become floats.
  const auto value = json_reader::parse("[5, -5, 5.0, 5e0]").value();
  EXPECT_TRUE(value[0].is_number_unsigned());
  EXPECT_TRUE(value[1].is_number_integer() && !value[1].is_number_unsigned());
  EXPECT_TRUE(value[2].is_number_float());
  EXPECT_TRUE(value[3].is_number_float());
}

TEST(JsonReader, LargeObjectsKeepFirstPlaceAndLastValue) {
  // With 40 keys plus repeats of k3 and k39, the size stays 40, k3 keeps its early place but takes
  // "late", and k39 stays last with "last".
  std::string text = "{";
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k3\":\"late\",\"k39\":\"last\"}";
  const auto value = json_reader::parse(text).value();
  EXPECT_EQ(value.size(), 40u);
  EXPECT_EQ(value["k3"], "late");
  EXPECT_EQ(value.items().begin().key(), "k0");
  EXPECT_EQ(std::prev(value.end()).key(), "k39");
  EXPECT_EQ(value["k39"], "last");
}

// Refuses a repeated "id" anywhere and a non-string "name" directly in the
// top-level object.
class StrictNames : public json_reader::Checks {
 public:
  // repeated is true when the key already appeared in the same object; returning a message refuses
  // the input at that key.
  std::optional<std::string> check_key(std::span<const json_reader::PathStep>, std::string_view key,
                                       bool repeated) override {
    if (repeated && key == "id") return "duplicate field `id`";
    return std::nullopt;
  }
  std::optional<std::string> check_value(std::span<const json_reader::PathStep> path,
                                         const Json& value) override {
    // A path of one step means the value is a member of the top-level object.
    if (path.size() == 1 && path[0].in_object && path[0].key == "name" && !value.is_string()) {
      return json_reader::invalid_type(value, "a string");
    }
    return std::nullopt;
  }
};

TEST(JsonReader, ChecksRefuseValuesAtTheirPosition) {
  StrictNames checks;
  const json_reader::ReadOptions options{.checks = &checks};
  const ErrorCase cases[] = {
      {"{\n \"name\": 5}", "invalid type: integer `5`, expected a string", 2, 10},
      {"{\"name\": [1]}", "invalid type: sequence, expected a string", 1, 10},
      {"{\"name\": {\"a\": 1}}", "invalid type: map, expected a string", 1, 10},
      {"{\"name\": 1.5}", "invalid type: floating point `1.5`, expected a string", 1, 10},
      {"{\"name\": null}", "invalid type: null, expected a string", 1, 10},
      {"{\"name\": true}", "invalid type: boolean `true`, expected a string", 1, 10},
      {"[{\"id\": 1,\n \"id\": 2}]", "duplicate field `id`", 2, 5},
  };
  for (const auto& c : cases) expect_error(c, options);
  // Accepted because the nested "name" has a two-step path and each "id" appears once in its own
  // object.
  EXPECT_TRUE(json_reader::parse(R"({"name": "x", "other": {"name": 5, "id": 1}, "id": 2})", options));
}

TEST(JsonReader, DescribesStrings) {
  // Quotes inside the string are escaped in the description.
  EXPECT_EQ(json_reader::describe_value(Json("a\"b")), "string \"a\\\"b\"");
}

TEST(JsonReader, ParsesOneNumber) {
  const std::pair<std::string, std::string> numbers[] = {
      {"42", "42"}, {"-7", "-7"}, {"1.50", "1.5"}, {"1e5", "100000.0"}, {"0", "0"}};
  for (const auto& [text, dump] : numbers) {
    const auto value = json_reader::parse_number(text);
    ASSERT_TRUE(value) << text;
    EXPECT_EQ(value->dump(), dump);
  }
  // The whole text must be one number: surrounding spaces, a plus sign, leading zeros, a bare dot
  // or dash, and out-of-range values are all refused.
  for (const std::string text : {"", "007", " 1", "1 ", "+1", "1.", ".5", "1e400", "abc", "-"}) {
    EXPECT_FALSE(json_reader::parse_number(text)) << text;
  }
}

}  // namespace
