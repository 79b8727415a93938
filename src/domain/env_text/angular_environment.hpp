#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/env_text/env_file.hpp"

// Angular environment files: the object literal of
// "export const environment = { ... }", read token by token.
namespace quelto_app_lib::domain::env_text {

struct EnvProperty {
  std::string key;
  std::string raw;                     // the value as written, trimmed
  std::optional<std::string> literal;  // its value when it is a plain literal
  bool operator==(const EnvProperty&) const = default;
};

// Spaces, tabs, line breaks and comments from `pos` on.
std::size_t skip_trivia(std::string_view text, std::size_t pos);

// The positions of the environment object's '{' and its matching '}'.
std::expected<std::pair<std::size_t, std::size_t>, std::string> find_environment_object(
    std::string_view text);

std::expected<std::vector<EnvProperty>, std::string> parse_object_properties(std::string_view body);

// The variables of an environment file: its properties with plain literals.
std::expected<std::vector<EnvVariable>, std::string> angular_variables(std::string_view text);

// How a value is written for a property whose old value text is `old_raw`.
std::string angular_value_literal(std::optional<std::string_view> old_raw, std::string_view value);

// Setting, adding and deleting change the property's own text only, so
// comments, blank lines and the layout of the object stay.
std::expected<std::string, EnvError> set_angular_variable(std::string_view text, std::string_view key,
                                                          std::string_view value);
std::expected<std::string, EnvError> remove_angular_variable(std::string_view text, std::string_view key);

}  // namespace quelto_app_lib::domain::env_text
