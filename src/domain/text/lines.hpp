#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quelto_app_lib::domain::text {

// Cuts a text into lines at line feeds; a carriage return right before a line
// feed belongs to the separator. A last piece without a line feed is a line
// when it is not empty, so "" has no lines and "a\n" has the one line "a".
// The views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

// How far back from its end a cut text looks for a line end.
inline constexpr std::size_t kCutLineReach = 16 * 1024;

// The first part of a text that was cut short at a byte bound, as it is shown:
// up to its last line end (line feed or carriage return, kept) when one lies
// within the last `kCutLineReach` bytes, so that no half line passes for the
// text's end; otherwise all of it but a character the bound split, so that a
// text of one long line keeps nearly all of the bound. The view points into
// `head`.
std::string_view shorten_cut_text(std::string_view head);

}  // namespace quelto_app_lib::domain::text
