#include "domain/env_text/properties.hpp"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "domain/env_text/syntax.hpp"
#include "domain/env_text/text_lines.hpp"
#include "domain/text/lines.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::env_text {
namespace {

// Whether the byte at `pos` follows an odd number of backslashes.
bool is_escaped(std::string_view text, std::size_t pos) {
  std::size_t backslashes = 0;
  while (pos > backslashes && text[pos - backslashes - 1] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

std::size_t find_unescaped(std::string_view text, char c) {
  for (std::size_t pos = text.find(c); pos != std::string_view::npos; pos = text.find(c, pos + 1)) {
    if (!is_escaped(text, pos)) return pos;
  }
  return std::string_view::npos;
}

// '=' when the line has an unescaped '=', else ':'. An escaped '=' belongs to
// a value, so lines we write with ": " keep reading that way.
char separator_of(std::string_view line) {
  return find_unescaped(line, '=') != std::string_view::npos ? '=' : ':';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at `pos` as a UTF-16 unit, or -1.
int read_unit(std::string_view text, std::size_t pos) {
  if (pos + 4 > text.size()) return -1;
  int unit = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const int digit = hex_digit(text[pos + k]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}


std::string escape_unit(UChar32 cp) {
  if (cp <= 0xFFFF) return fmt::format("\\u{:04X}", static_cast<unsigned>(cp));
  const auto v = static_cast<unsigned>(cp - 0x10000);
  return fmt::format("\\u{:04X}\\u{:04X}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
}

// The trimmed value text, keeping a trailing blank that a backslash escapes.
std::string_view trim_value(std::string_view text) {
  auto trimmed = text::trim_white_space(text);
  const auto begin = static_cast<std::size_t>(trimmed.data() - text.data());
  const auto end = begin + trimmed.size();
  if (end < text.size() && !trimmed.empty() && is_escaped(text, end)) {
    std::int32_t next = static_cast<std::int32_t>(end);
    UChar32 ignored = 0;
    U8_NEXT(text.data(), next, static_cast<std::int32_t>(text.size()), ignored);
    return text.substr(begin, static_cast<std::size_t>(next) - begin);
  }
  return trimmed;
}

}  // namespace

std::optional<std::string> properties_key(std::string_view line) {
  const auto trimmed = text::trim_white_space(line);
  if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == '!') return std::nullopt;
  const auto sep = trimmed.find_first_of("=:");
  if (sep == std::string_view::npos) return std::nullopt;
  const auto key = text::trim_white_space(trimmed.substr(0, sep));
  if (!is_property_key(key)) return std::nullopt;
  return std::string(key);
}

std::string decode_properties_value(std::string_view text) {
  const auto value = trim_value(text);
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c != '\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'f':
        out += '\f';
        break;
      case 'u': {
        const int unit = read_unit(value, i + 1);
        if (unit < 0) {
          out += 'u';
          break;
        }
        i += 4;
        UChar32 cp = unit;
        if (U16_IS_LEAD(unit) && i + 2 < value.size() && value[i + 1] == '\\' && value[i + 2] == 'u') {
          const int trail = read_unit(value, i + 3);
          if (trail >= 0 && U16_IS_TRAIL(trail)) {
            cp = U16_GET_SUPPLEMENTARY(unit, trail);
            i += 6;
          }
        }
        text::append_utf8(out, static_cast<char32_t>(cp));
        break;
      }
      default:
        out += next;
    }
  }
  return out;
}

std::vector<EnvVariable> properties_variables(std::string_view text) {
  std::vector<EnvVariable> out;
  for (auto line : text::split_lines(strip_bom(text))) {
    auto key = properties_key(line);
    if (!key) continue;
    // The untrimmed line: a blank at its end may be escaped.
    const char sep = separator_of(line);
    const auto at = sep == '=' ? find_unescaped(line, '=') : line.find(':');
    out.push_back({std::move(*key), decode_properties_value(line.substr(at + 1))});
  }
  return out;
}

std::string quote_properties_value(std::string_view value, char separator) {
  const auto inner = text::trim_white_space(value);
  const auto inner_begin = static_cast<std::size_t>(inner.data() - value.data());
  const auto inner_end = inner_begin + inner.size();
  std::string out;
  const auto length = static_cast<std::int32_t>(value.size());
  for (std::int32_t i = 0; i < length;) {
    const auto at = static_cast<std::size_t>(i);
    UChar32 cp = 0;
    U8_NEXT(value.data(), i, length, cp);
    if (cp < 0) cp = 0xFFFD;
    const bool at_edge = at < inner_begin || at >= inner_end;
    if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\f') {
      out += "\\f";
    } else if (cp == '=' && separator == ':') {
      out += "\\=";
    } else if (cp == ' ') {
      out += at_edge ? "\\ " : " ";
    } else if (cp >= 0x80 || cp < 0x20 || cp == 0x7F) {
      // Spring has read these files as ISO-8859-1; \u escapes mean the same
      // character under either encoding.
      out += escape_unit(cp);
    } else {
      out += static_cast<char>(cp);
    }
  }
  return out;
}

std::optional<std::string> replace_properties_line(std::string_view line, std::string_view key,
                                                   std::string_view value) {
  const auto found = properties_key(line);
  if (!found || *found != key) return std::nullopt;
  const char sep = separator_of(line);
  const auto at = sep == '=' ? find_unescaped(line, '=') : line.find(':');
  const auto key_end = line.find(key);
  const bool plain =
      text::trim_white_space(line.substr(key_end + key.size(), at - key_end - key.size())).empty();
  if (!plain) {
    // "k: x=y" reads as k = y here but as k = "x=y" in Java; the line is
    // written anew so that both read the new value.
    return std::string(line.substr(0, key_end)) + std::string(key) + "=" + quote_properties_value(value, '=');
  }
  // Only the value changes: the separator, the blanks around it and
  // trailing blanks stay as written.
  const auto rest = line.substr(at + 1);
  const auto trimmed = trim_value(rest);
  const auto first = static_cast<std::size_t>(trimmed.data() - rest.data());
  std::string out(line.substr(0, at + 1 + first));
  out += quote_properties_value(value, sep);
  out += rest.substr(first + trimmed.size());
  return out;
}

std::string set_properties_variable(std::string_view text, std::string_view key, std::string_view value) {
  return replace_or_append_line(
      text, [&](std::string_view line) { return replace_properties_line(line, key, value); },
      std::string(key) + "=" + quote_properties_value(value, '='));
}

std::expected<std::string, EnvError> remove_properties_lines(std::string_view text, std::string_view key) {
  return remove_key_lines(text, key, &properties_key);
}

}  // namespace quelto_app_lib::domain::env_text
