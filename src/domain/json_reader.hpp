#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json.hpp"

// A strict JSON reader for files the user owns. Unlike nlohmann's parser it
// words its errors the way users of JSON tools know them ("expected `,` or
// `}`"), gives every error a line and column, keeps numbers written as
// integers integral, and stops at a nesting limit instead of exhausting the
// stack later when the value is written out.
namespace quelto_app_lib::domain::json_reader {

// Where the reader stopped: `line` counts from 1; `column` is the 1-based byte
// column of the offending byte, or of the last byte read at the end of the
// text (0 when the last line is empty).
struct JsonError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;
};

// One step from the top-level value to a nested one.
struct PathStep {
  bool in_object = false;
  std::string_view key;   // the member name, when in_object
  std::size_t index = 0;  // the element index, when not in_object
};

// Checks run while the text is read, so that a typed read can refuse a value
// with the position of that value. Returning a text stops the reader with
// that message.
class Checks {
 public:
  virtual ~Checks() = default;
  // A member name was read (the position is just after it). `object_path`
  // leads to the object; `repeated` tells whether the object already has it.
  virtual std::optional<std::string> check_key(std::span<const PathStep> object_path, std::string_view key,
                                               bool repeated);
  // A value starts (the position is its first byte). Scalars are given whole,
  // objects and arrays empty.
  virtual std::optional<std::string> check_value(std::span<const PathStep> path, const Json& value);
};

struct ReadOptions {
  // Objects and arrays nested deeper than this are refused with
  // "recursion limit exceeded".
  std::size_t max_depth = 128;
  // Not owned; may be null.
  Checks* checks = nullptr;
};

// Reads one JSON value that fills the whole text (white space around it and
// a leading UTF-8 byte-order mark allowed). Numbers without fraction or
// exponent become integers when they fit in 64 bits (unsigned when not
// negative), others doubles. A member name given twice keeps its first place
// and its last value.
std::expected<Json, JsonError> parse(std::string_view text, const ReadOptions& options = {});

// The value of one JSON number text (the whole text, nothing around it), with
// the same integer rule as `parse`; nothing when it is no JSON number or out
// of range.
std::optional<Json> parse_number(std::string_view text);

// "{message} at line {line} column {column}".
std::string error_text(const JsonError& error);

// How an unexpected value is named: "integer `5`", "floating point `1.5`",
// "boolean `true`", "string \"x\"", "null", "map", "sequence".
std::string describe_value(const Json& value);

// "invalid type: {describe_value}, expected {expected}".
std::string invalid_type(const Json& value, std::string_view expected);

}  // namespace quelto_app_lib::domain::json_reader
