#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/env_text/env_file.hpp"

// Spring `.properties` files: key=value or key: value lines. Values are read
// and written with the escapes of the properties format (the one Spring and
// java.util.Properties read), so a value means the same to them as to us;
// quotes and '#' are ordinary characters there.
namespace quelto_app_lib::domain::env_text {

std::optional<std::string> properties_key(std::string_view line);
std::vector<EnvVariable> properties_variables(std::string_view text);

// The value text after the separator, trimmed and with its escapes read.
std::string decode_properties_value(std::string_view text);

// The escaped form of a value for a line whose separator is `separator`.
std::string quote_properties_value(std::string_view value, char separator);

std::optional<std::string> replace_properties_line(std::string_view line, std::string_view key,
                                                   std::string_view value);
std::string set_properties_variable(std::string_view text, std::string_view key, std::string_view value);
std::expected<std::string, EnvError> remove_properties_lines(std::string_view text, std::string_view key);

}  // namespace quelto_app_lib::domain::env_text
