#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/env_text/env_file.hpp"

// Key, value and line rules that several environment-file formats share.
namespace quelto_app_lib::domain::env_text {

// An ASCII letter or '_', then ASCII letters, digits and '_'.
bool is_identifier(std::string_view text);

// An ASCII letter or '_', then ASCII letters, digits, '_', '.' and '-'; no
// trailing '.' and no "..".
bool is_property_key(std::string_view text);

// An optional '-', then ASCII digits with at most one inner '.' (0, -12, 3.5,
// 007; not .5, 5., 1e5 or +1).
bool is_numeric_literal(std::string_view text);

// Backslash escapes of a quoted value, read in one pass from the left: \n is a
// line feed, \" \' and \\ the character itself; any other backslash stays.
// One pass keeps "\\n" a backslash and an n, so every written value reads back.
std::string unescape_quoted(std::string_view text);

// The value of a trimmed dotenv text: the inside of a pair of quotes,
// unescaped, when only blanks or a " #" comment follow the closing quote;
// otherwise the text before " #", trimmed.
std::string decode_value(std::string_view text);

// The quote, the value with backslashes doubled and the quote escaped by a
// backslash, the quote.
std::string quoted_with(std::string_view value, char quote);

// quoted_with(value, '"').
std::string double_quoted(std::string_view value);

// The dotenv form of a value: bare unless a reader would take it for
// something else (empty, blanks at either end, a space, quotes, '#' or '=').
std::string quote_dotenv_value(std::string_view value);

// Whether the value holds a character that no reader of a line-based file
// takes the same way: C0 controls but tab, DEL, U+0085, U+2028 and U+2029.
bool has_control_character(std::string_view value);

}  // namespace quelto_app_lib::domain::env_text
