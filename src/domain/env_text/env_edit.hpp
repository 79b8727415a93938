#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "domain/env_text/env_file.hpp"

// Reading a whole environment file and changing one variable in it, for any
// of the five formats.
namespace quelto_app_lib::domain::env_text {

enum class EnvOperation { Set, Delete };

// The record of a file's text: its variables, or the reader's error.
EnvFile parse_env_file(std::string_view rel, EnvFormat format, std::string_view text);

// The file's new text after setting or deleting `key` (`value` is ignored for
// a delete). Lines that the change does not concern keep their bytes.
std::expected<std::string, EnvError> edit_env_text(EnvFormat format, std::string_view text,
                                                   std::string_view key, std::string_view value,
                                                   EnvOperation operation);

// Whether `key` may be saved in a file of the format.
bool is_valid_key(EnvFormat format, std::string_view key);

// Whether a value may be saved: no NUL, line feed or carriage return.
bool is_single_line(std::string_view value);

}  // namespace quelto_app_lib::domain::env_text
