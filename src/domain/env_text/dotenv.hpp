#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/env_text/env_file.hpp"

// `.env` files: KEY=value lines, an optional "export " in front.
namespace quelto_app_lib::domain::env_text {

std::optional<std::string> dotenv_key(std::string_view line);
std::vector<EnvVariable> dotenv_variables(std::string_view text);

// The line rewritten with the written value when it defines `key`.
std::optional<std::string> replace_dotenv_line(std::string_view line, std::string_view key,
                                               std::string_view written);

// Every line of `key` gets the value; without one a line is added at the end.
std::string set_dotenv_variable(std::string_view text, std::string_view key, std::string_view value);

// Drops every line of `key`; VariableNotFound when there is none.
std::expected<std::string, EnvError> remove_dotenv_lines(std::string_view text, std::string_view key);

}  // namespace quelto_app_lib::domain::env_text
