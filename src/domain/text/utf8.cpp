/*
 * Reads and writes UTF-8 by one strict rule: sequence_length decides at each position whether a
 * valid sequence starts there and how long it is, or how many bytes form the maximal subpart of an
 * invalid one. The validating, decoding, lossy and trimming functions all step through the text
 * with it, and decode_at only sees sequences it accepted.
 */
#include "domain/text/utf8.hpp"

#include <cstdint>

namespace quelto_app_lib::domain::text {
namespace {

// Length of the valid sequence that starts at bytes[i], or the length of the
// maximal subpart of an invalid one as a negative number (at least one byte).
int sequence_length(std::string_view bytes, std::size_t i) {
  const auto b0 = static_cast<std::uint8_t>(bytes[i]);
  if (b0 < 0x80) return 1;
  int need = 0;
  // Four lead bytes narrow the second byte's range: E0 needs A0 or above and F0 90 or above (no
  // overlong forms), ED at most 9F (no surrogates), F4 at most 8F (nothing above U+10FFFF).
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Continuation bytes, the leads C0 and C1, and F5 and above are invalid on their own.
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    // Returning -k makes the first k bytes the maximal subpart: E2 82 at the end of the text gives
    // -2, E2 41 gives -1, so the next read starts at the 41.
    if (i + k >= bytes.size()) return -k;
    const auto b = static_cast<std::uint8_t>(bytes[i + k]);
    const auto low = k == 1 ? lo : std::uint8_t{0x80};
    const auto high = k == 1 ? hi : std::uint8_t{0xBF};
    if (b < low || b > high) return -k;
  }
  return need + 1;
}

char32_t decode_at(std::string_view s, std::size_t i, int len) {
  const auto b = [&](int k) { return static_cast<std::uint8_t>(s[i + k]); };
  switch (len) {
    case 1: return b(0);
    // For C3 A9: (0x03 << 6) | 0x29 = 0xE9.
    case 2: return (char32_t(b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return (char32_t(b(0) & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return (char32_t(b(0) & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) |
             (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  // Replacing first keeps every later branch to a value it can encode.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::optional<std::u32string> decode_utf8(std::string_view bytes) {
  std::u32string out;
  // Each code point takes at least one byte, so the byte count bounds the result.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const int len = sequence_length(bytes, i);
    if (len < 0) return std::nullopt;
    out.push_back(decode_at(bytes, i, len));
    i += static_cast<std::size_t>(len);
  }
  return out;
}

CodePoint code_point_at(std::string_view bytes, std::size_t index) {
  const int len = sequence_length(bytes, index);
  // An invalid sequence still spans at least one byte, so a caller stepping by length always moves
  // on.
  if (len < 0) return {U'\uFFFD', static_cast<std::size_t>(-len)};
  return {decode_at(bytes, index, len), static_cast<std::size_t>(len)};
}

std::size_t valid_utf8_prefix(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // ASCII runs are the common case in file names and project files.
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const int len = sequence_length(bytes, i);
    if (len < 0) break;
    i += static_cast<std::size_t>(len);
  }
  return i;
}

std::size_t incomplete_utf8_tail(std::string_view bytes) {
  const std::size_t from = bytes.size() > 3 ? bytes.size() - 3 : 0;
  // Only the last three bytes can start an unfinished character, since the longest takes four; the
  // first byte found that is not a continuation decides: "a E2 82" gives 2, a complete "E2 82 AC"
  // or an ASCII last byte gives 0.
  for (std::size_t i = bytes.size(); i-- > from;) {
    const auto b0 = static_cast<std::uint8_t>(bytes[i]);
    if (b0 >= 0x80 && b0 < 0xC0) continue;
    // A lead byte whose sequence is valid as far as it goes but runs out.
    const int len = sequence_length(bytes, i);
    const bool lead = b0 >= 0xC2 && b0 <= 0xF4;
    // The subpart must reach the end exactly; a lead followed by a bad byte is an error, not a
    // cut.
    return lead && len < 0 && i + static_cast<std::size_t>(-len) == bytes.size() ? bytes.size() - i : 0;
  }
  // The last three bytes are all continuation bytes, so none of them starts a character here.
  return 0;
}

bool is_valid_utf8(std::string_view bytes) { return valid_utf8_prefix(bytes) == bytes.size(); }

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const int len = sequence_length(bytes, i);
    if (len > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(len)));
      i += static_cast<std::size_t>(len);
    } else {
      out.append("\xEF\xBF\xBD");
      // Skips the whole maximal subpart, at least one byte.
      i += static_cast<std::size_t>(-len);
    }
  }
  return out;
}

std::string_view trim_white_space_start(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const int len = sequence_length(text, begin);
    // Stops at the first invalid sequence, so invalid bytes are never trimmed away.
    if (len < 0 || !is_white_space(decode_at(text, begin, len))) break;
    begin += static_cast<std::size_t>(len);
  }
  return text.substr(begin);
}

std::string_view trim_white_space(std::string_view text) {
  text = trim_white_space_start(text);
  const std::size_t begin = 0;
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    const int len = sequence_length(text, start);
    // Stray continuation bytes make the found sequence end before end, which stops the trim.
    if (len < 0 || start + static_cast<std::size_t>(len) != end ||
        !is_white_space(decode_at(text, start, len))) {
      break;
    }
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace quelto_app_lib::domain::text
