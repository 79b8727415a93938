#pragma once

#include <string_view>
#include <vector>

namespace quelto_app_lib::domain::text {

// Cuts a text into lines at line feeds; a carriage return right before a line
// feed belongs to the separator. A last piece without a line feed is a line
// when it is not empty, so "" has no lines and "a\n" has the one line "a".
// The views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

// The first part of a text that was cut short at a byte bound, shortened to
// its last line end (line feed or carriage return, kept), so that no half line
// is shown as if the text ended there. The whole part when it holds no line
// end. The view points into `head`.
std::string_view up_to_last_line_end(std::string_view head);

}  // namespace quelto_app_lib::domain::text
