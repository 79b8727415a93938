#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "domain/env_text/env_file.hpp"

// The Flutter env.json: one JSON object whose scalar members are the
// variables. An edit changes the member's own text only, so every other
// member keeps its bytes (numbers beyond a double's precision included).
namespace quelto_app_lib::domain::env_text {

// The text's object, or the reader's positioned message, or
// "env.json must be an object".
std::expected<Json, std::string> parse_env_json(std::string_view text);

// The members with strings, booleans and numbers, in the order of `object`
// (the reading of `text`); a number is given as written in the text.
std::vector<EnvVariable> json_variables(std::string_view text, const Json& object);

std::expected<std::string, EnvError> set_json_variable(std::string_view text, std::string_view key,
                                                       std::string_view value);
std::expected<std::string, EnvError> remove_json_variable(std::string_view text, std::string_view key);

}  // namespace quelto_app_lib::domain::env_text
