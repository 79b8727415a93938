#include "domain/env_text/angular_environment.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "domain/env_text/syntax.hpp"
#include "domain/env_text/text_lines.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::env_text {
namespace {

constexpr std::string_view kDeclaration = "export const environment";
constexpr std::string_view kEmptyEnvironment = "export const environment = {\n};\n";
constexpr auto npos = std::string_view::npos;

bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The length of the JavaScript white space or line terminator at `pos`, 0
// when there is none: Unicode White_Space but U+0085, and U+FEFF. The reader
// skips these between tokens and trims a value of them, so that a value
// written back where an old one stood leaves the text readable.
std::size_t space_length(std::string_view text, std::size_t pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' ? 1 : 0;
  const auto cp = text::code_point_at(text, pos);
  return (cp.value != 0x85 && text::is_white_space(cp.value)) || cp.value == 0xFEFF ? cp.length : 0;
}

bool is_line_terminator(std::string_view text, std::size_t pos) {
  const auto rest = text.substr(pos);
  return rest.starts_with('\n') || rest.starts_with('\r') || rest.starts_with("\u2028") ||
         rest.starts_with("\u2029");
}

// The length of white space at `pos` that is no line terminator.
std::size_t blank_length(std::string_view text, std::size_t pos) {
  return is_line_terminator(text, pos) ? 0 : space_length(text, pos);
}

// From `pos`, past blanks on the line, not beyond `limit`.
std::size_t skip_blanks(std::string_view text, std::size_t pos, std::size_t limit) {
  while (pos < limit) {
    const auto length = blank_length(text, pos);
    if (length == 0) break;
    pos += length;
  }
  return pos;
}

bool only_blanks(std::string_view text) { return skip_blanks(text, 0, text.size()) == text.size(); }

std::string_view trim_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto length = space_length(text, begin);
    if (length == 0) break;
    begin += length;
  }
  std::size_t end = text.size();
  // Step back to the first byte of the last character to test it.
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (space_length(text, start) != end - start) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// Where a "//" comment that starts at `pos` ends: at its line terminator,
// or the end of the text.
std::size_t line_comment_end(std::string_view text, std::size_t pos) {
  for (std::size_t i = pos + 2; i < text.size(); ++i) {
    if (is_line_terminator(text, i)) return i;
  }
  return text.size();
}

// The position after the string that opens at `pos`, or npos when it never
// closes. A backslash skips the character after it.
std::size_t skip_string(std::string_view text, std::size_t pos) {
  const char quote = text[pos];
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == quote) {
      return i + 1;
    }
  }
  return npos;
}

// A JavaScript identifier name, which may stand unquoted as a key.
bool is_plain_key(std::string_view key) {
  return !key.empty() && !(key[0] >= '0' && key[0] <= '9') &&
         std::all_of(key.begin(), key.end(), is_name_char);
}

// The value of `digits` hex digits at `pos` (0 digits: up to a '}'), and
// the bytes read.
std::optional<std::pair<std::uint32_t, std::size_t>> read_hex(std::string_view text, std::size_t pos,
                                                              std::size_t digits) {
  std::uint32_t value = 0;
  std::size_t i = pos;
  for (; i < text.size() && (digits == 0 || i < pos + digits); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0 || value > 0x10FFFF) break;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  if (i == pos || (digits != 0 && i != pos + digits) || value > 0x10FFFF) return std::nullopt;
  return std::pair{value, i - pos};
}

// The inside of a JavaScript string literal as JavaScript reads it.
std::string read_js_string(std::string_view inside) {
  std::string out;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    const char c = inside[i];
    if (c != '\\' || i + 1 == inside.size()) {
      out += c;
      continue;
    }
    const char e = inside[++i];
    switch (e) {
      case 'n':
        out += '\n';
        continue;
      case 'r':
        out += '\r';
        continue;
      case 't':
        out += '\t';
        continue;
      case 'b':
        out += '\b';
        continue;
      case 'f':
        out += '\f';
        continue;
      case 'v':
        out += '\v';
        continue;
      case '\n':
        continue;  // a line continuation
      case '\r':
        if (i + 1 < inside.size() && inside[i + 1] == '\n') ++i;
        continue;
      default:
        break;
    }
    if (e == '0' && (i + 1 == inside.size() || inside[i + 1] < '0' || inside[i + 1] > '9')) {
      out += '\0';
      continue;
    }
    if (e == 'x' || e == 'u') {
      const bool braced = e == 'u' && i + 1 < inside.size() && inside[i + 1] == '{';
      const auto hex = read_hex(inside, i + 1 + (braced ? 1 : 0), braced ? 0 : e == 'x' ? 2 : 4);
      const bool closed =
          !braced || (hex && i + 2 + hex->second < inside.size() && inside[i + 2 + hex->second] == '}');
      if (hex && closed) {
        auto cp = hex->first;
        i += hex->second + (braced ? 2 : 0);
        // A surrogate pair written as two \u escapes.
        if (cp >= 0xD800 && cp <= 0xDBFF && inside.substr(i + 1).starts_with("\\u")) {
          if (const auto low = read_hex(inside, i + 3, 4);
              low && low->first >= 0xDC00 && low->first <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low->first - 0xDC00);
            i += 6;
          }
        }
        text::append_utf8(out, cp);
        continue;
      }
    }
    // Any other escaped character stands for itself.
    out += e;
  }
  return out;
}

// A single-quoted literal that JavaScript reads as `value`. Controls other
// than tab and the line and paragraph separators are escaped, so none of
// them lands raw in the source.
std::string single_quoted(std::string_view value) {
  std::string out = "'";
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    const auto next = i + 1 < value.size() ? static_cast<unsigned char>(value[i + 1]) : 0;
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      out += fmt::format("\\x{:02X}", c);
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      out += fmt::format("\\x{:02X}", next);
      ++i;
    } else if (value.substr(i).starts_with("\xE2\x80\xA8") || value.substr(i).starts_with("\xE2\x80\xA9")) {
      out += value[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '\'';
  return out;
}

bool is_boolean(std::string_view text) { return text == "true" || text == "false"; }

// A numeral that JavaScript reads as the same number: a leading zero before
// further digits is a legacy octal form, a syntax error in modules.
bool is_plain_number(std::string_view text) {
  if (!is_numeric_literal(text)) return false;
  if (text.front() == '-') text.remove_prefix(1);
  const auto whole = text.substr(0, text.find('.'));
  return !(whole.size() > 1 && whole.front() == '0');
}

std::optional<std::string> literal_of(std::string_view raw) {
  if (is_boolean(raw) || is_numeric_literal(raw)) return std::string(raw);
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
    return read_js_string(raw.substr(1, raw.size() - 2));
  }
  return std::nullopt;
}

// The end of an unquoted value: a ',' or a closing bracket at depth 0, a
// comment at depth 0, or the end of the body.
std::expected<std::size_t, std::string> value_end(std::string_view body, std::size_t pos) {
  int depth = 0;
  std::size_t i = pos;
  while (i < body.size()) {
    const char c = body[i];
    if (is_quote(c)) {
      i = skip_string(body, i);
      if (i == npos) return std::unexpected("Unclosed string");
      continue;
    }
    if (c == '/' && i + 1 < body.size() && (body[i + 1] == '*' || body[i + 1] == '/')) {
      // Inside brackets a comment is part of the nested value.
      if (depth == 0) break;
      if (body[i + 1] == '/') {
        i = line_comment_end(body, i);
      } else {
        const auto end = body.find("*/", i + 2);
        i = end == npos ? body.size() : end + 2;
      }
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (depth == 0) break;
      --depth;
    } else if (c == ',' && depth == 0) {
      break;
    }
    ++i;
  }
  return i;
}

// A property and where it stands in the object's body.
struct PropertySpan {
  EnvProperty property;
  std::size_t key_start = 0;
  std::size_t value_start = 0;
  std::size_t value_end = 0;  // after the value, trimmed
};

std::expected<std::vector<PropertySpan>, std::string> scan_properties(std::string_view body);

struct ParsedObject {
  std::pair<std::size_t, std::size_t> braces;
  std::vector<PropertySpan> properties;
};

std::expected<ParsedObject, std::string> parse_object(std::string_view text) {
  const auto braces = find_environment_object(text);
  if (!braces) return std::unexpected(braces.error());
  const auto [open, close] = *braces;
  auto properties = scan_properties(text.substr(open + 1, close - open - 1));
  if (!properties) return std::unexpected(properties.error());
  return ParsedObject{*braces, std::move(*properties)};
}

// Whether text[from, to) holds only blanks and perhaps a "//" comment.
bool is_blank_or_comment(std::string_view text, std::size_t from, std::size_t to) {
  if (to > from && text[to - 1] == '\r') --to;
  from = skip_blanks(text, from, to);
  return from == to || text.substr(from, to - from).starts_with("//");
}

// The start of the line that holds `pos`, not before `floor`.
std::size_t line_start(std::string_view text, std::size_t pos, std::size_t floor) {
  while (pos > floor && text[pos - 1] != '\n') --pos;
  return pos;
}

}  // namespace

std::size_t skip_trivia(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const char c = text[pos];
    if (const auto length = space_length(text, pos); length > 0) {
      pos += length;
    } else if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '*') {
      const auto end = text.find("*/", pos + 2);
      pos = end == npos ? text.size() : end + 2;
    } else if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '/') {
      pos = line_comment_end(text, pos);
    } else {
      break;
    }
  }
  return pos;
}

std::expected<std::pair<std::size_t, std::size_t>, std::string> find_environment_object(
    std::string_view text) {
  const auto start = text.find(kDeclaration);
  if (start == npos) return std::unexpected("No environment object");
  const auto eq = text.find('=', start + kDeclaration.size());
  if (eq == npos) return std::unexpected("No environment object");
  const auto open = text.find('{', eq + 1);
  if (open == npos) return std::unexpected("No environment object");
  int depth = 1;
  std::size_t i = open + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (is_quote(c)) {
      i = skip_string(text, i);
      if (i == npos) break;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const auto end = text.find("*/", i + 2);
      i = end == npos ? text.size() : end + 2;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      i = line_comment_end(text, i);
      if (i == text.size()) break;
      continue;
    }
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth == 1) return std::pair{open, i};
      --depth;
    }
    ++i;
  }
  return std::unexpected("Unclosed environment object");
}

namespace {

std::expected<std::vector<PropertySpan>, std::string> scan_properties(std::string_view body) {
  std::vector<PropertySpan> properties;
  std::size_t j = 0;
  while (true) {
    const std::size_t d = skip_trivia(body, j);
    if (d >= body.size()) return properties;

    std::string key;
    std::size_t p = d;
    if (body[d] == '"' || body[d] == '\'') {
      const auto end = skip_string(body, d);
      if (end == npos) return std::unexpected("Unclosed property name");
      key = read_js_string(body.substr(d + 1, end - d - 2));
      p = end;
    } else {
      while (p < body.size() && is_name_char(body[p])) ++p;
      if (p == d) return std::unexpected("Expected a property name");
      key = std::string(body.substr(d, p - d));
    }

    p = skip_trivia(body, p);
    if (p >= body.size() || body[p] != ':') {
      return std::unexpected(fmt::format("Expected ':' after {}", key));
    }
    p = skip_trivia(body, p + 1);
    if (p >= body.size()) return std::unexpected("Expected a property value");

    std::size_t end = 0;
    if (body[p] == '"' || body[p] == '\'' || body[p] == '`') {
      end = skip_string(body, p);
      if (end == npos) return std::unexpected("Unclosed string");
    } else {
      auto found = value_end(body, p);
      if (!found) return std::unexpected(found.error());
      end = *found;
    }
    const auto raw = trim_space(body.substr(p, end - p));
    const auto raw_start = static_cast<std::size_t>(raw.data() - body.data());
    properties.push_back(
        {{std::move(key), std::string(raw), literal_of(raw)}, d, raw_start, raw_start + raw.size()});

    j = skip_trivia(body, end);
    if (j < body.size() && body[j] == ',') ++j;
  }
}

}  // namespace

std::expected<std::vector<EnvProperty>, std::string> parse_object_properties(std::string_view body) {
  auto spans = scan_properties(body);
  if (!spans) return std::unexpected(spans.error());
  std::vector<EnvProperty> properties;
  for (auto& span : *spans) properties.push_back(std::move(span.property));
  return properties;
}

std::expected<std::vector<EnvVariable>, std::string> angular_variables(std::string_view text) {
  auto parsed = parse_object(text);
  if (!parsed) return std::unexpected(parsed.error());
  std::vector<EnvVariable> out;
  for (auto& span : parsed->properties) {
    auto& property = span.property;
    if (property.literal) out.push_back({std::move(property.key), std::move(*property.literal)});
  }
  return out;
}

std::string angular_value_literal(std::optional<std::string_view> old_raw, std::string_view value) {
  bool bare = false;
  if (!old_raw) {
    bare = is_boolean(value) || is_plain_number(value);
  } else {
    const auto old = trim_space(*old_raw);
    if (is_boolean(old)) {
      bare = is_boolean(value);
    } else if (is_numeric_literal(old)) {
      bare = is_plain_number(value);
    }
  }
  return bare ? std::string(value) : single_quoted(value);
}

std::expected<std::string, EnvError> set_angular_variable(std::string_view text, std::string_view key,
                                                          std::string_view value) {
  std::string out = text::trim_white_space(text).empty() ? std::string(kEmptyEnvironment) : std::string(text);
  auto parsed = parse_object(out);
  if (!parsed) return std::unexpected(EnvError::parse(parsed.error()));
  const auto [open, close] = parsed->braces;
  const std::size_t base = open + 1;
  const auto& properties = parsed->properties;
  const auto found = std::find_if(properties.begin(), properties.end(),
                                  [&](const PropertySpan& p) { return p.property.key == key; });

  // Only the value's text changes; the rest of the object stays as written.
  if (found != properties.end()) {
    if (!found->property.literal) {
      return std::unexpected(EnvError::parse(fmt::format("{} is not a simple value", key)));
    }
    out.replace(base + found->value_start, found->value_end - found->value_start,
                angular_value_literal(found->property.raw, value));
    return out;
  }

  const auto eol = line_ending_of(out);
  const std::string entry = (is_plain_key(key) ? std::string(key) : single_quoted(key)) + ": " +
                            angular_value_literal(std::nullopt, value);
  if (properties.empty()) {
    const auto close_line = line_start(out, close, base);
    if (close_line > base && is_blank_or_comment(out, close_line, close)) {
      out.insert(close_line, "  " + entry + "," + eol);
    } else {
      out.insert(base, eol + "  " + entry + "," + eol);
    }
    return out;
  }

  // After the last property, on a line of its own when it stands on one.
  const auto& last = properties.back();
  const std::size_t value_end = base + last.value_end;
  std::size_t after = value_end;
  after = skip_blanks(out, after, close);
  const bool comma = after < close && out[after] == ',';
  after = comma ? after + 1 : value_end;
  const auto line_end = out.find('\n', after);
  if (line_end != npos && line_end < close && is_blank_or_comment(out, after, line_end)) {
    const auto key_line = line_start(out, base + last.key_start, base);
    const auto indent_end = base + last.key_start;
    const auto lead = std::string_view(out).substr(key_line, indent_end - key_line);
    const std::string indent = key_line > base && only_blanks(lead) ? std::string(lead) : "  ";
    const auto at = line_end > after && out[line_end - 1] == '\r' ? line_end - 1 : line_end;
    out.insert(at, eol + indent + entry + ",");
    if (!comma) out.insert(value_end, ",");
  } else if (comma) {
    out.insert(after, " " + entry + ",");
  } else {
    out.insert(value_end, ", " + entry);
  }
  return out;
}

std::expected<std::string, EnvError> remove_angular_variable(std::string_view text, std::string_view key) {
  auto parsed = parse_object(text);
  if (!parsed) return std::unexpected(EnvError::parse(parsed.error()));
  const auto open = parsed->braces.first;
  auto close = parsed->braces.second;
  const std::size_t base = open + 1;
  std::string out(text);
  bool removed = false;
  // From the last, so that earlier positions stay valid.
  const auto& properties = parsed->properties;
  for (auto it = properties.rbegin(); it != properties.rend(); ++it) {
    if (it->property.key != key) continue;
    removed = true;
    const std::size_t start = base + it->key_start;
    std::size_t end = base + it->value_end;
    std::size_t after = end;
    after = skip_blanks(out, after, close);
    if (after < close && out[after] == ',') end = after + 1;
    // A property on lines of its own goes with those lines and a comment
    // after it; one among others on a line goes with the blanks after it.
    const auto first = line_start(out, start, base);
    const auto line_end = out.find('\n', end);
    const auto lead = std::string_view(out).substr(first, start - first);
    if (first > base && only_blanks(lead) && line_end != npos && line_end < close &&
        is_blank_or_comment(out, end, line_end)) {
      out.erase(first, line_end + 1 - first);
      close -= line_end + 1 - first;
    } else {
      end = skip_blanks(out, end, close);
      out.erase(start, end - start);
      close -= end - start;
    }
  }
  if (!removed) return std::unexpected(EnvError::variable_not_found());
  return out;
}

}  // namespace quelto_app_lib::domain::env_text
