#pragma once

#include <compare>
#include <string_view>

namespace quelto_app_lib::domain::text {

// Orders texts by their bytes taken as unsigned values: for UTF-8 that is the
// order of code points, upper-case ASCII before lower-case, and a prefix
// before every longer text. Independent of the process locale.
std::strong_ordering compare_bytes(std::string_view a, std::string_view b);

// compare_bytes(a, b) < 0, for sorting.
bool byte_less(std::string_view a, std::string_view b);

}  // namespace quelto_app_lib::domain::text
