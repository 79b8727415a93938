/*
 * Percent-encodes bytes by nested sets and decodes "%XX" escapes: in_encode_set decides each byte,
 * append_percent_encoded applies it byte by byte, and percent_decode undoes only well-formed
 * escapes.
 */
#include "domain/url/percent_encoding.hpp"

namespace quelto_app_lib::domain::url {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  // Controls, DEL and every byte from 0x80 up are in every set, so UTF-8 text is always written as
  // escapes.
  if (byte < 0x20 || byte > 0x7E) return true;
  const char c = static_cast<char>(byte);
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      return in_encode_set(byte, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path:
      return in_encode_set(byte, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' ||
             c == '}';
    case EncodeSet::Userinfo:
      // The range '[' to '^' covers '[', '\', ']' and '^'.
      return in_encode_set(byte, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= '^') || c == '|';
  }
  return true;
}

void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (in_encode_set(byte, set)) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two more bytes: a trailing "%4" and "%zz" are copied as they are.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        // Skips the two hex digits, so a decoded '%' is never read as a new escape: "%2541" gives
        // "%41".
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace quelto_app_lib::domain::url
