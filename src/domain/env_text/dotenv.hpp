#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/env_text/env_file.hpp"

// `.env` files: KEY=value lines, an optional "export " in front.
namespace quelto_app_lib::domain::env_text {

class TextLines;

std::optional<std::string> dotenv_key(std::string_view line);

// One definition: lines [first, end) (a quoted value may go on over several
// lines), its key and its value as dotenv readers take it.
struct DotenvEntry {
  std::size_t first = 0;
  std::size_t end = 0;
  std::string key;
  std::string value;
  // Where the value starts in line `first`, and what follows it on line
  // end - 1 (blanks, a comment), which an edit keeps.
  std::size_t value_start = 0;
  std::string tail;
};
std::vector<DotenvEntry> dotenv_entries(const TextLines& lines);

std::vector<EnvVariable> dotenv_variables(std::string_view text);

// The value as written after '=': quoted when a reader would take it for
// something else, bare when quotes would make it ambiguous.
std::string write_dotenv_value(std::string_view value);

// Every line of `key` gets the value; without one a line is added at the end.
// Refused when no form of the value leaves the other variables as they were.
std::expected<std::string, EnvError> set_dotenv_variable(std::string_view text, std::string_view key,
                                                         std::string_view value);

// Drops every line of `key`; VariableNotFound when there is none.
std::expected<std::string, EnvError> remove_dotenv_lines(std::string_view text, std::string_view key);

}  // namespace quelto_app_lib::domain::env_text
