#include "domain/terminal_output.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::terminal_output {
namespace {

bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Where the first byte that is not ASCII is; eight bytes at a time.
std::size_t ascii_prefix(std::string_view bytes) {
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & 0x8080808080808080ULL) break;
  }
  while (i < bytes.size() && static_cast<std::uint8_t>(bytes[i]) < 0x80) ++i;
  return i;
}

// Output is nearly always plain ASCII or valid UTF-8: copy it whole then.
std::string decode(std::string_view bytes) {
  const auto ascii = ascii_prefix(bytes);
  if (ascii == bytes.size() || text::is_valid_utf8(bytes.substr(ascii))) {
    return std::string(bytes);
  }
  return text::decode_utf8_lossy(bytes);
}

}  // namespace

Chunk TerminalOutput::feed(std::string_view bytes) {
  std::string joined;
  std::string_view input = bytes;
  if (!m_pending.empty()) {
    joined = std::move(m_pending);
    joined.append(bytes);
    input = joined;
  }
  auto parsed = shell_marks::parse_shell_marks(input);
  m_pending = std::move(parsed.pending);

  // A held character continues only with the very next byte of the stream;
  // anything else leaves it invalid on its own.
  Chunk chunk;
  std::string carry = std::exchange(m_carry, std::string());
  if (!carry.empty() &&
      (input.empty() || !is_continuation(static_cast<std::uint8_t>(input.front())))) {
    chunk.text = decode(carry);
    carry.clear();
  }
  std::string_view stream = parsed.output;
  if (!carry.empty()) {
    carry.append(parsed.output);
    stream = carry;
  }
  // A character cut at the very end of the read is held for the next one.
  // When a mark is pending, the stream goes on with ESC, so the bytes before
  // it are complete or invalid as they stand.
  if (m_pending.empty()) {
    const std::size_t tail = text::incomplete_utf8_tail(stream);
    m_carry.assign(stream.substr(stream.size() - tail));
    stream.remove_suffix(tail);
  }
  chunk.text.append(decode(stream));
  chunk.marks = std::move(parsed.marks);
  return chunk;
}

}  // namespace quelto_app_lib::domain::terminal_output
