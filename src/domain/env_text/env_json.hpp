#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "domain/env_text/env_file.hpp"

// The Flutter env.json: one JSON object whose scalar members are the
// variables. It is always written anew as a whole.
namespace quelto_app_lib::domain::env_text {

// The members with strings, booleans and numbers, in order.
std::vector<EnvVariable> json_variables(const Json& object);

// The text's object, or the reader's positioned message, or
// "env.json must be an object".
std::expected<Json, std::string> parse_env_json(std::string_view text);

// Two-space pretty form and a final line feed.
std::string write_json_text(const Json& object);

std::expected<std::string, EnvError> set_json_variable(std::string_view text, std::string_view key,
                                                       std::string_view value);
std::expected<std::string, EnvError> remove_json_variable(std::string_view text, std::string_view key);

}  // namespace quelto_app_lib::domain::env_text
