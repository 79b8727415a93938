#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quelto_app_lib::domain::text {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// NUL is a valid character.
bool is_valid_utf8(std::string_view bytes);

// Length of the longest prefix of `bytes` that is valid UTF-8 (the whole size
// when all of it is).
std::size_t valid_utf8_prefix(std::string_view bytes);

// The number of bytes at the end of `bytes` that start a UTF-8 character and
// could still be completed by more bytes (0 to 3), as where a read stopped.
std::size_t incomplete_utf8_tail(std::string_view bytes);

// Decodes as the Encoding Standard's UTF-8 decoder does: each maximal subpart
// of an invalid sequence becomes one U+FFFD; NUL is kept.
std::string decode_utf8_lossy(std::string_view bytes);

// Appends the code point's UTF-8 form; a surrogate or a value above U+10FFFF
// becomes U+FFFD.
void append_utf8(std::string& out, char32_t cp);

// The code points of strictly valid UTF-8; none for any invalid sequence.
std::optional<std::u32string> decode_utf8(std::string_view bytes);

// Whether a code point has the Unicode White_Space property.
bool is_white_space(char32_t c);

// The character at bytes[index] and the number of bytes it takes; an invalid
// sequence reads as U+FFFD over its maximal subpart. `index` must be in range.
struct CodePoint {
  char32_t value;
  std::size_t length;
};
CodePoint code_point_at(std::string_view bytes, std::size_t index);

// Removes Unicode White_Space characters from both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// Removes Unicode White_Space characters from the start only.
std::string_view trim_white_space_start(std::string_view text);

}  // namespace quelto_app_lib::domain::text
