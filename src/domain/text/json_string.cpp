/*
 * Writes a text as a quoted JSON string, copying bytes that need no escape in runs and escaping
 * only the bytes needs_escape picks. append_json_string tests eight bytes at a time with
 * may_need_escape and looks byte by byte only at words the test flags, so plain text is copied by
 * a few large appends.
 */
#include "domain/text/json_string.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace quelto_app_lib::domain::text {
namespace {

// kOnes has a 1 in each byte and kHighs the top bit of each byte; kOnes times a byte value repeats
// that byte in all eight lanes.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether some byte of the word may need escaping. Never misses one; may
// answer true for a word without any, which only costs a slower look.
bool may_need_escape(std::uint64_t word) {
  const auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  // A byte below 0x20 borrows when 0x20 is subtracted and so sets its top bit; the ~word mask
  // drops bytes that already had it, so bytes of 0x80 and up never count, as in needs_escape.
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  return (below_space | zero_byte(word ^ (kOnes * '"')) | zero_byte(word ^ (kOnes * '\\'))) != 0;
}

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  const std::array<char, 6> escaped{'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
  out.append(escaped.data(), escaped.size());
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < size) {
    // Fewer than eight bytes left go straight to the byte loop.
    if (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      if (!may_need_escape(word)) {
        i += 8;
        continue;
      }
    }
    const auto end = std::min(size, i + 8);
    for (; i < end; ++i) {
      const auto c = static_cast<unsigned char>(data[i]);
      if (!needs_escape(c)) continue;
      // Copies the clean run before the escaped byte, so run always marks the first byte not yet
      // written.
      out.append(data + run, i - run);
      append_escape(out, c);
      run = i + 1;
    }
  }
  out.append(data + run, size - run);
  out += '"';
}

}  // namespace quelto_app_lib::domain::text
