#pragma once

#include <string_view>
#include <vector>

namespace quelto_app_lib::domain::text {

// Cuts a text into lines at line feeds; a carriage return right before a line
// feed belongs to the separator. A last piece without a line feed is a line
// when it is not empty, so "" has no lines and "a\n" has the one line "a".
// The views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace quelto_app_lib::domain::text
