#include "domain/env_text/properties.hpp"

#include <fmt/format.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "domain/env_text/syntax.hpp"
#include "domain/env_text/text_lines.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::env_text {
namespace {

constexpr auto npos = std::string_view::npos;

// The blanks of the format: space, tab and form feed, nothing else.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

std::size_t skip_blanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_blank(text[pos])) ++pos;
  return pos;
}

// Whether a line ends in an odd number of backslashes, which joins the next
// line to it.
bool continues(std::string_view line) {
  std::size_t backslashes = 0;
  while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1;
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

// The text with the escapes of the format read: \t \n \r \f, \uXXXX (a pair
// of them for a character beyond the first plane), and any other escaped
// character as itself. A malformed \u, which Java refuses with the whole
// file, reads as a plain 'u' so that the rest of the file still lists.
std::string unescape(std::string_view value) {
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

// One entry: the lines [first, end) of its logical line, and its key and
// value as Java reads them.
struct Entry {
  std::size_t first = 0;
  std::size_t end = 0;
  std::string key;
  std::string value;
  // The text of line `first` that stays when the value is replaced: up to
  // the value's start. Empty when the key or its separator goes on past that
  // line, so that the line is written anew.
  std::string prefix;
};

struct Entries {
  std::vector<Entry> entries;
  // The last line continues, so a line added after it would join its entry.
  bool open_at_end = false;
};

// The key ends at the first unescaped '=', ':' or blank; blanks, at most one
// '=' or ':' and blanks again lead to the value, which keeps blanks at its
// end. `first_length` is how much of `logical` came from the entry's first
// line, which starts with its own blanks `lead`.
void split_entry(Entry& entry, std::string_view logical, std::string_view first_line, std::size_t lead,
                 std::size_t first_length) {
  std::size_t key_length = 0;
  std::size_t value_start = logical.size();
  bool has_separator = false;
  bool escaped = false;
  for (; key_length < logical.size(); ++key_length) {
    const char c = logical[key_length];
    if (!escaped && (c == '=' || c == ':' || is_blank(c))) {
      value_start = key_length + 1;
      has_separator = c != ' ' && c != '\t' && c != '\f';
      break;
    }
    escaped = c == '\\' && !escaped;
  }
  for (; value_start < logical.size(); ++value_start) {
    const char c = logical[value_start];
    if (is_blank(c)) continue;
    if (has_separator || (c != '=' && c != ':')) break;
    has_separator = true;
  }
  entry.key = unescape(logical.substr(0, key_length));
  entry.value = unescape(logical.substr(value_start));
  if (key_length == logical.size()) {
    // A key alone: the separator that the new value needs is added.
    if (key_length <= first_length) entry.prefix = std::string(first_line.substr(0, lead + key_length)) + "=";
  } else if (value_start <= first_length) {
    entry.prefix = std::string(first_line.substr(0, lead + value_start));
  }
}

// The logical lines of the text, as java.util.Properties joins them: a
// blank or comment line ('#' or '!' first) starts none; a line ending in an
// odd number of backslashes goes on in the next line, whose leading blanks
// are skipped; a blank line ends it. A comment never goes on.
Entries scan_entries(const TextLines& lines) {
  Entries out;
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view first_line = lines[i];
    const auto lead = skip_blanks(first_line, 0);
    if (lead == first_line.size() || first_line[lead] == '#' || first_line[lead] == '!') {
      ++i;
      continue;
    }
    std::string logical;
    std::size_t first_length = 0;
    std::string_view content = first_line.substr(lead);
    std::size_t n = i;
    while (true) {
      const bool more = continues(content);
      logical += more ? content.substr(0, content.size() - 1) : content;
      if (n == i) first_length = logical.size();
      ++n;
      if (!more) break;
      if (n == lines.size()) {
        out.open_at_end = true;
        break;
      }
      const std::string_view next = lines[n];
      const auto from = skip_blanks(next, 0);
      // A blank line ends the entry and is none of its lines; after a line
      // that held only a backslash, a comment is a comment again.
      if (from == next.size()) break;
      if (logical.empty() && (next[from] == '#' || next[from] == '!')) break;
      content = next.substr(from);
    }
    if (!logical.empty()) {
      Entry entry{i, n, {}, {}, {}};
      split_entry(entry, logical, first_line, lead, first_length);
      out.entries.push_back(std::move(entry));
    }
    i = n;
  }
  return out;
}

}  // namespace

std::vector<EnvVariable> properties_variables(std::string_view text) {
  std::vector<EnvVariable> out;
  // Every key as Java reads it, escapes and all ("http\\://host" is
  // http://host); only an empty one, which no row could show, is left out.
  for (auto& entry : scan_entries(TextLines(text)).entries) {
    if (!entry.key.empty()) out.push_back({std::move(entry.key), std::move(entry.value)});
  }
  return out;
}

std::string quote_properties_value(std::string_view value) {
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
    } else if ((cp == '=' || cp == ':') && at == 0) {
      // After a key that a blank ends, a first '=' or ':' would be taken
      // for the separator.
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == ' ') {
      // Leading blanks are skipped by readers; trailing ones are kept, but
      // editors strip them.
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

std::string quote_properties_key(std::string_view key) {
  std::string out;
  const auto length = static_cast<std::int32_t>(key.size());
  for (std::int32_t i = 0; i < length;) {
    const auto at = i;
    UChar32 cp = 0;
    U8_NEXT(key.data(), i, length, cp);
    if (cp < 0) cp = 0xFFFD;
    if (cp == '\\' || cp == '=' || cp == ':' || cp == ' ' || ((cp == '#' || cp == '!') && at == 0)) {
      // These would end the key, or make the line a comment.
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\f') {
      out += "\\f";
    } else if (cp >= 0x80 || cp < 0x20 || cp == 0x7F) {
      out += escape_unit(cp);
    } else {
      out += static_cast<char>(cp);
    }
  }
  return out;
}

std::string set_properties_variable(std::string_view text, std::string_view key, std::string_view value) {
  TextLines lines(text);
  const auto scanned = scan_entries(lines);
  const auto written = quote_properties_value(value);
  std::vector<TextLines::Change> changes;
  for (const auto& entry : scanned.entries) {
    if (entry.key != key) continue;
    std::string line = entry.prefix;
    if (line.empty()) {
      const std::string_view first = lines[entry.first];
      line = std::string(first.substr(0, skip_blanks(first, 0))) + quote_properties_key(key) + "=";
    }
    changes.push_back({entry.first, entry.end, line + written});
  }
  if (changes.empty()) {
    // After a last line that asks for more, a blank line keeps the new key
    // out of that entry.
    std::vector<std::string> added;
    if (scanned.open_at_end) added.emplace_back();
    added.push_back(quote_properties_key(key) + "=" + written);
    lines.insert(lines.size(), added);
  }
  lines.apply(changes);
  return lines.join();
}

std::expected<std::string, EnvError> remove_properties_lines(std::string_view text, std::string_view key) {
  TextLines lines(text);
  std::vector<TextLines::Change> changes;
  for (const auto& entry : scan_entries(lines).entries) {
    if (entry.key == key) changes.push_back({entry.first, entry.end, std::nullopt});
  }
  if (changes.empty()) return std::unexpected(EnvError::variable_not_found());
  lines.apply(changes);
  return lines.join();
}

}  // namespace quelto_app_lib::domain::env_text
