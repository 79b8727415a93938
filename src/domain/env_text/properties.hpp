#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "domain/env_text/env_file.hpp"

// Spring `.properties` files, read as java.util.Properties reads them: a line
// ending in an odd number of backslashes goes on in the next one, the key ends
// at the first unescaped '=', ':' or blank, the value keeps blanks at its end,
// and escapes are those of the format. Quotes and '#' inside a value are
// ordinary characters there.
namespace quelto_app_lib::domain::env_text {

std::vector<EnvVariable> properties_variables(std::string_view text);

// The escaped form of a value that reads back as `value` after a separator.
std::string quote_properties_value(std::string_view value);

// The escaped form of a key that Java reads back as `key`.
std::string quote_properties_key(std::string_view key);

// Every entry of the key gets the value (all of its lines become one line);
// without one, the key is added at the end.
std::string set_properties_variable(std::string_view text, std::string_view key, std::string_view value);

// Drops every entry of the key with all of its lines.
std::expected<std::string, EnvError> remove_properties_lines(std::string_view text, std::string_view key);

}  // namespace quelto_app_lib::domain::env_text
