#include "domain/env_text/yaml_scalar.hpp"

#include <fmt/format.h>

#include "domain/text/lower_case.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::env_text {
namespace {

constexpr auto npos = std::string_view::npos;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_marker(std::string_view line, std::string_view marker) {
  return line.starts_with(marker) && (line.size() == 3 || is_blank(line[3]));
}

// The code point of `digits` hex digits at `pos`, when they are there and
// name one.
std::optional<char32_t> read_hex(std::string_view text, std::size_t pos, std::size_t digits) {
  if (pos + digits > text.size()) return std::nullopt;
  char32_t cp = 0;
  for (std::size_t k = 0; k < digits; ++k) {
    const char c = text[pos + k];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    cp = cp * 16 + static_cast<char32_t>(digit);
  }
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return cp;
}

// One escape of a double-quoted scalar at `pos` (just after the backslash);
// the bytes it takes, or 0 when YAML knows no such escape.
std::size_t read_escape(std::string_view raw, std::size_t pos, std::string& out) {
  const char e = raw[pos];
  static constexpr std::pair<char, std::string_view> kSimple[] = {
      {'0', std::string_view("\0", 1)},
      {'a', "\a"},
      {'b', "\b"},
      {'t', "\t"},
      {'\t', "\t"},
      {'n', "\n"},
      {'v', "\v"},
      {'f', "\f"},
      {'r', "\r"},
      {'e', "\x1B"},
      {' ', " "},
      {'"', "\""},
      {'/', "/"},
      {'\\', "\\"},
      {'N', "\xC2\x85"},
      {'_', "\xC2\xA0"},
      {'L', "\xE2\x80\xA8"},
      {'P', "\xE2\x80\xA9"},
  };
  for (const auto& [name, text] : kSimple) {
    if (e == name) {
      out += text;
      return 1;
    }
  }
  const std::size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
  if (digits == 0) return 0;
  const auto cp = read_hex(raw, pos + 1, digits);
  if (!cp) return 0;
  text::append_utf8(out, *cp);
  return 1 + digits;
}

bool all_of_digits(std::string_view text, std::string_view digits) {
  return !text.empty() && text.find_first_not_of(digits) == npos;
}

// Numbers that YAML 1.1 or 1.2 reads whose text would come back different
// (leading zeros, signs, underscores, octal, hex, floats, infinities). A
// single pass: a value of any length costs no stack.
bool is_changed_number(std::string_view value) {
  if (value == ".nan" || value == ".NaN" || value == ".NAN") return true;
  auto body = value;
  if (!body.empty() && (body.front() == '-' || body.front() == '+')) body.remove_prefix(1);
  if (body == ".inf" || body == ".Inf" || body == ".INF") return true;
  for (const auto& [prefix, digits] : {std::pair<std::string_view, std::string_view>{"0b", "01_"},
                                       {"0o", "01234567_"},
                                       {"0x", "0123456789abcdefABCDEF_"}}) {
    if (body.starts_with(prefix)) return all_of_digits(body.substr(2), digits);
  }
  // Digits and underscores, a fraction after a '.', an exponent: at least
  // a leading digit or the '.'.
  auto mantissa = body;
  if (const auto e = body.find_first_of("eE"); e != npos) {
    auto exponent = body.substr(e + 1);
    if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) exponent.remove_prefix(1);
    if (!all_of_digits(exponent, "0123456789")) return false;
    mantissa = body.substr(0, e);
  }
  const auto dot = mantissa.find('.');
  const auto whole = mantissa.substr(0, dot);
  if (!whole.empty() && (whole.front() < '0' || whole.front() > '9')) return false;
  if (!whole.empty() && !all_of_digits(whole, "0123456789_")) return false;
  if (dot == npos) {
    if (whole.empty()) return false;
  } else if (!mantissa.substr(dot + 1).empty() && !all_of_digits(mantissa.substr(dot + 1), "0123456789._")) {
    return false;
  }
  // A plain decimal integer reads back as written.
  const bool plain_integer = dot == npos && mantissa.size() == body.size() && value.front() != '+' &&
                             all_of_digits(body, "0123456789") &&
                             (body == "0" ? value == "0" : body[0] != '0');
  return !plain_integer;
}

bool is_special_word(std::string_view value) {
  // YAML 1.1 also gives "=" (value) and "<<" (merge) tags of their own.
  static constexpr std::string_view kWords[] = {"yes",   "no",   "on", "off", "true",
                                                "false", "null", "~",  "=",   "<<"};
  const auto lower = text::to_ascii_lower(value);
  for (auto word : kWords) {
    if (lower == word) return true;
  }
  return false;
}

bool starts_as_syntax(std::string_view value) {
  // "-", "?" and ":" are indicators when a blank (a tab too) or nothing follows.
  if (std::string_view("-?:").find(value.front()) != npos && (value.size() == 1 || is_blank(value[1]))) {
    return true;
  }
  return std::string_view("|>[]{},*&!@`%").find(value.front()) != npos;
}

// The escape of a character that YAML holds only escaped: C0 controls but
// tab, DEL, C1 controls, U+FFFE and U+FFFF (outside YAML's printable set),
// the byte-order mark (a reader skips it at the start of a line), and the
// line and paragraph separators, which YAML 1.1 readers take as line
// breaks. Empty for any other character.
std::string yaml_escape_at(std::string_view value, std::size_t& i) {
  const auto c = static_cast<unsigned char>(value[i]);
  if (c < 0x20 && c != '\t') {
    switch (c) {
      case 0x00:
        return "\\0";
      case 0x07:
        return "\\a";
      case 0x08:
        return "\\b";
      case 0x0A:
        return "\\n";
      case 0x0B:
        return "\\v";
      case 0x0C:
        return "\\f";
      case 0x0D:
        return "\\r";
      case 0x1B:
        return "\\e";
      default:
        return fmt::format("\\x{:02X}", c);
    }
  }
  if (c == 0x7F) return "\\x7F";
  const auto next = i + 1 < value.size() ? static_cast<unsigned char>(value[i + 1]) : 0;
  if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
    ++i;
    return next == 0x85 ? "\\N" : fmt::format("\\x{:02X}", next);
  }
  static constexpr std::pair<std::string_view, std::string_view> kThreeBytes[] = {
      {"\xE2\x80\xA8", "\\L"},     {"\xE2\x80\xA9", "\\P"},     {"\xEF\xBF\xBE", "\\uFFFE"},
      {"\xEF\xBF\xBF", "\\uFFFF"}, {"\xEF\xBB\xBF", "\\uFEFF"},
  };
  for (const auto& [raw, escape] : kThreeBytes) {
    if (value.substr(i).starts_with(raw)) {
      i += raw.size() - 1;
      return std::string(escape);
    }
  }
  return {};
}

bool needs_escape(std::string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!yaml_escape_at(value, i).empty()) return true;
  }
  return false;
}

std::string yaml_double_quoted(std::string_view value) {
  std::string out = "\"";
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (auto escaped = yaml_escape_at(value, i); !escaped.empty()) {
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string fold(const std::vector<std::string_view>& body) {
  // Lines of text join with a space, empty lines become line feeds, and
  // more-indented lines keep their breaks.
  std::string out;
  enum class Kind { None, Text, MoreIndented } previous = Kind::None;
  std::size_t empty = 0;
  for (const auto line : body) {
    if (line.empty()) {
      ++empty;
      continue;
    }
    const auto kind = is_blank(line.front()) ? Kind::MoreIndented : Kind::Text;
    if (previous == Kind::None) {
      out.append(empty, '\n');
    } else if (previous == Kind::Text && kind == Kind::Text) {
      if (empty == 0) {
        out += ' ';
      } else {
        out.append(empty, '\n');
      }
    } else {
      out.append(empty + 1, '\n');
    }
    out += line;
    previous = kind;
    empty = 0;
  }
  return out;
}

}  // namespace

std::string_view trim_yaml_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::size_t yaml_indent(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

bool is_document_start(std::string_view line) { return is_marker(line, "---"); }

bool is_document_end(std::string_view line) { return is_marker(line, "..."); }

bool is_comment_or_blank(std::string_view text) {
  const auto trimmed = trim_yaml_blanks(text);
  return trimmed.empty() || (trimmed.front() == '#' && trimmed.size() < text.size());
}

std::size_t plain_comment(std::string_view text) {
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '#' && is_blank(text[i - 1])) return i;
  }
  return npos;
}

// The value of a quoted scalar whose inside (between the quotes, '\n' between
// its lines) is `raw`, as YAML reads it: a line break folds to a space, each
// further empty line to a line feed, blanks around breaks go; in single
// quotes only '' is special, in double quotes the backslash escapes apply.
std::string read_quoted(std::string_view raw, char quote) {
  std::string out;
  std::size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '\n' || is_blank(c)) {
      std::size_t j = i;
      std::size_t breaks = 0;
      while (j < raw.size() && (raw[j] == '\n' || is_blank(raw[j]))) {
        if (raw[j] == '\n') ++breaks;
        ++j;
      }
      if (breaks == 0) {
        out.append(raw.substr(i, j - i));
      } else if (breaks == 1) {
        out += ' ';
      } else {
        out.append(breaks - 1, '\n');
      }
      i = j;
      continue;
    }
    if (quote == '\'') {
      out += c;
      i += c == '\'' && i + 1 < raw.size() && raw[i + 1] == '\'' ? 2 : 1;
      continue;
    }
    if (c != '\\' || i + 1 >= raw.size()) {
      out += c;
      ++i;
      continue;
    }
    if (raw[i + 1] == '\n') {
      // An escaped line break joins the lines without a space.
      i += 2;
      while (i < raw.size() && is_blank(raw[i])) ++i;
      continue;
    }
    const auto taken = read_escape(raw, i + 1, out);
    if (taken == 0) {
      out += c;
      ++i;
    } else {
      i += 1 + taken;
    }
  }
  return out;
}

// Where the quote that opens at column `column` of line `n` closes: (line,
// column), or none when it never does.
std::optional<std::pair<std::size_t, std::size_t>> find_closing_quote(const YamlLines& lines, std::size_t n,
                                                                      std::size_t column) {
  const char quote = lines[n][column];
  std::size_t at = column + 1;
  for (std::size_t m = n; m < lines.size(); ++m, at = 0) {
    const auto line = lines[m];
    for (std::size_t i = at; i < line.size(); ++i) {
      if (quote == '"' && line[i] == '\\') {
        ++i;
      } else if (line[i] == quote) {
        if (quote == '\'' && i + 1 < line.size() && line[i + 1] == '\'') {
          ++i;
        } else {
          return std::pair{m, i};
        }
      }
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> block_header(std::string_view rest) {
  if (rest.empty() || (rest.front() != '|' && rest.front() != '>')) return std::nullopt;
  std::size_t n = 1;
  while (n < rest.size() && n < 3 && std::string_view("+-123456789").find(rest[n]) != npos) ++n;
  if (!is_comment_or_blank(rest.substr(n))) return std::nullopt;
  return n;
}

BlockScalar read_block(const YamlLines& lines, std::size_t at, std::string_view header,
                       std::size_t parent_indent, bool last_line_open) {
  std::optional<std::size_t> indent;
  if (const auto digit = header.find_first_of("123456789"); digit != npos) {
    indent = parent_indent + static_cast<std::size_t>(header[digit] - '0');
  }
  // The block runs to the first line of text indented less than its own
  // text (a comment there ends it too); blank lines on the way are its own.
  std::optional<std::size_t> last_text;
  std::size_t m = at + 1;
  for (; m < lines.size(); ++m) {
    const auto line = lines[m];
    if (is_document_start(line) || is_document_end(line)) break;
    const auto spaces = yaml_indent(line);
    if (trim_yaml_blanks(line).empty()) {
      // Blanks beyond the block's indent, spaces or tabs, are text.
      if (indent && line.size() > *indent) last_text = m;
      continue;
    }
    if (!indent) {
      if (spaces <= parent_indent) break;
      indent = spaces;
    }
    if (spaces < *indent) break;
    last_text = m;
  }

  BlockScalar out;
  out.stop = m;
  out.end_line = last_text ? *last_text + 1 : at + 1;
  std::vector<std::string_view> body;
  for (std::size_t k = at + 1; k < out.end_line; ++k) {
    const auto line = lines[k];
    body.push_back(line.size() > *indent ? line.substr(*indent) : std::string_view());
  }
  if (header.front() == '|') {
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (i) out.value += '\n';
      out.value += body[i];
    }
  } else {
    out.value = fold(body);
  }
  // A line adds its line feed unless it is the text's last line and has none.
  const auto has_break = [&](std::size_t k) { return !(k + 1 == lines.size() && last_line_open); };
  const bool strip = header.find('-') != npos;
  const bool keep = header.find('+') != npos;
  if (last_text && !strip && has_break(*last_text)) out.value += '\n';
  out.extent_end = out.end_line;
  if (keep) {
    for (std::size_t k = out.end_line; k < m && has_break(k); ++k) {
      out.value += '\n';
      out.extent_end = k + 1;
    }
  }
  return out;
}

std::string strip_chomping(std::string_view header) {
  std::string out;
  for (const char c : header) {
    if (c != '+' && c != '-') out += c;
  }
  return out + "-";
}

std::string quote_yaml_value(std::string_view value) {
  const bool quote = value.empty() || text::trim_white_space(value).size() != value.size() ||
                     value.find_first_of("#'\":") != npos || starts_as_syntax(value) ||
                     is_special_word(value) || is_changed_number(value) || needs_escape(value);
  return quote ? yaml_double_quoted(value) : std::string(value);
}

}  // namespace quelto_app_lib::domain::env_text
