#pragma once

#include <string>
#include <string_view>

namespace quelto_app_lib::domain::text {

// The Unicode lower-case mapping of the whole text (root locale, so the result
// never depends on the process locale: "I" always becomes "i"). Invalid UTF-8
// is replaced by U+FFFD first.
std::string to_lower(std::string_view text);

// ASCII letters made small, every other byte kept.
std::string to_ascii_lower(std::string_view text);

// Equality ignoring ASCII case only.
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b);

}  // namespace quelto_app_lib::domain::text
