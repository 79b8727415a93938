#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quelto_app_lib::domain::system_text {

// The value of the first line starting with "PRETTY_NAME=", double quotes
// stripped from both ends; nothing when there is no such line.
std::optional<std::string> pretty_name(std::string_view os_release);

// The version number from the first line of `bash --version` (valid UTF-8).
std::optional<std::string> bash_version(std::string_view output);

}  // namespace quelto_app_lib::domain::system_text
