#include "domain/env_text/angular_environment.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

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
// closes. A backslash skips the character after it. A template literal ends
// at its own backquote, past the code of its substitutions, which may hold
// strings, comments, braces and templates of their own.
std::size_t skip_string(std::string_view text, std::size_t pos) {
  const char quote = text[pos];
  if (quote != '`') {
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == quote) {
        return i + 1;
      }
    }
    return npos;
  }
  // One entry per open level, innermost last: -1 for the text of a template,
  // else the brace depth inside a substitution. A stack, not recursion, so
  // that deep nesting cannot exhaust the call stack.
  std::vector<int> levels = {-1};
  std::size_t i = pos + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (levels.back() < 0) {
      if (c == '\\') {
        i += 2;
      } else if (c == '`') {
        levels.pop_back();
        ++i;
        if (levels.empty()) return i;
      } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
        levels.push_back(0);
        i += 2;
      } else {
        ++i;
      }
      continue;
    }
    if (c == '/' && i + 1 < text.size() && (text[i + 1] == '*' || text[i + 1] == '/')) {
      i = skip_trivia(text, i);
    } else if (c == '\'' || c == '"') {
      i = skip_string(text, i);
      if (i == npos) return npos;
    } else if (c == '`') {
      levels.push_back(-1);
      ++i;
    } else if (c == '{') {
      ++levels.back();
      ++i;
    } else if (c == '}') {
      if (levels.back() == 0) {
        levels.pop_back();
      } else {
        --levels.back();
      }
      ++i;
    } else {
      ++i;
    }
  }
  return npos;
}

// Whether a '/' after the token `previous` (its last character, 0 at the
// start) opens a regular expression rather than a division: it does where an
// operand is expected.
bool starts_regex(char previous) {
  return previous == 0 || std::string_view("(,=:[!&|?{};+-*%<>~^").find(previous) != npos;
}

// The position after the regular expression literal that opens at `pos`, or
// npos when the line ends first (then the '/' was no regular expression).
std::size_t skip_regex(std::string_view text, std::size_t pos) {
  bool in_class = false;
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    if (is_line_terminator(text, i)) return npos;
    const char c = text[i];
    if (c == '\\') {
      ++i;
    } else if (c == '[') {
      in_class = true;
    } else if (c == ']') {
      in_class = false;
    } else if (c == '/' && !in_class) {
      ++i;
      while (i < text.size() && is_name_char(text[i])) ++i;
      return i;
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
  // One string and nothing after it: 'a' + 'b' is an expression.
  if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'') && skip_string(raw, 0) == raw.size()) {
    return read_js_string(raw.substr(1, raw.size() - 2));
  }
  return std::nullopt;
}

// Bytes of a name: ASCII letters, digits, '_' and '$', and characters beyond
// ASCII other than blanks.
std::size_t name_end(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    if (is_name_char(text[pos])) {
      ++pos;
    } else if (static_cast<unsigned char>(text[pos]) >= 0x80 && space_length(text, pos) == 0) {
      pos += text::code_point_at(text, pos).length;
    } else {
      break;
    }
  }
  return pos;
}

// The end of the code token at `pos` (not blank, no comment): a string, a
// template literal or a regular expression whole, a name, or one character.
// `previous` is the last character of the token before, 0 for none.
std::expected<std::size_t, std::string> token_end(std::string_view text, std::size_t pos, char previous) {
  const char c = text[pos];
  if (is_quote(c)) {
    const auto end = skip_string(text, pos);
    if (end == npos) return std::unexpected("Unclosed string");
    return end;
  }
  if (c == '/' && starts_regex(previous)) {
    if (const auto end = skip_regex(text, pos); end != npos) return end;
  }
  if (const auto end = name_end(text, pos); end > pos) return end;
  return pos + 1;
}

// What the token [pos, end) counts as for a '/' after it.
char token_mark(std::string_view text, std::size_t pos, std::size_t end) {
  const char c = text[pos];
  return end - pos > 1 || is_quote(c) || is_name_char(c) ? 'a' : c;
}

// Where the expression or member that starts at `pos` ends: `stop` is the
// ',' or closing bracket that ends it at depth 0, or the end of the body;
// `last` is after its last token, so blanks and comments before the stop are
// not part of it.
struct Extent {
  std::size_t stop = 0;
  std::size_t last = 0;
};

std::expected<Extent, std::string> expression_extent(std::string_view body, std::size_t pos) {
  int depth = 0;
  std::size_t last = pos;
  char previous = 0;
  std::size_t i = skip_trivia(body, pos);
  for (; i < body.size(); i = skip_trivia(body, i)) {
    const char c = body[i];
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (depth == 0) break;
      --depth;
    } else if (c == ',' && depth == 0) {
      break;
    }
    const auto end = token_end(body, i, previous);
    if (!end) return std::unexpected(end.error());
    previous = token_mark(body, i, *end);
    i = last = *end;
  }
  return Extent{i, last};
}

// One member of the object and where it stands in the object's body. Only a
// `key: value` member is a property; spreads, methods, accessors, shorthand
// and computed members stay as written.
struct MemberSpan {
  EnvProperty property;  // for another member: its name, when it has one
  bool is_property = false;
  std::size_t key_start = 0;    // where the member starts
  std::size_t value_start = 0;  // a property's value
  std::size_t value_end = 0;    // after the member's last token
  std::size_t comma = npos;     // the ',' after it
};

std::expected<std::vector<MemberSpan>, std::string> scan_members(std::string_view body);

struct ParsedObject {
  std::pair<std::size_t, std::size_t> braces;
  std::vector<MemberSpan> members;
};

std::expected<ParsedObject, std::string> parse_object(std::string_view text) {
  const auto braces = find_environment_object(text);
  if (!braces) return std::unexpected(braces.error());
  const auto [open, close] = *braces;
  auto members = scan_members(text.substr(open + 1, close - open - 1));
  if (!members) return std::unexpected(members.error());
  return ParsedObject{*braces, std::move(*members)};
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

// The blanks before a leading comma, when `lead` is blanks, ',' and blanks
// (a layout that puts each separator at the start of the next member's line).
std::optional<std::string_view> leading_comma_indent(std::string_view lead) {
  const auto comma = skip_blanks(lead, 0, lead.size());
  if (comma == lead.size() || lead[comma] != ',' || !only_blanks(lead.substr(comma + 1))) return std::nullopt;
  return lead.substr(0, comma);
}

// Where the line that holds `pos` ends (at its line feed, or the end).
std::size_t line_end_at(std::string_view text, std::size_t pos) {
  const auto end = text.find('\n', pos);
  return end == npos ? text.size() : end;
}

bool is_blank_line_rest(std::string_view text, std::size_t from, std::size_t close) {
  const auto end = line_end_at(text, from);
  return end < close && is_blank_or_comment(text, from, end);
}

// Before the '\r' of a CRLF line end.
std::size_t before_cr(std::string_view text, std::size_t end) {
  return end > 0 && text[end - 1] == '\r' ? end - 1 : end;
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
  // The declaration as TypeScript reads it: the words export, const and
  // environment in a row at the top of the module, outside comments, strings
  // and templates; then its initializer's first '{'.
  constexpr std::string_view kWords[] = {"export", "const", "environment"};
  std::size_t matched = 0;
  int depth = 0;
  char previous = 0;
  std::size_t i = skip_trivia(text, 0);
  // 0: looking for the declaration, 1: for its '=', 2: for the '{'.
  int stage = 0;
  for (; i < text.size(); i = skip_trivia(text, i)) {
    const char c = text[i];
    const auto end = token_end(text, i, previous);
    if (!end) return std::unexpected("No environment object");
    const auto token = text.substr(i, *end - i);
    previous = token_mark(text, i, *end);
    if (stage == 0) {
      if (depth == 0 && token == kWords[matched]) {
        if (++matched == std::size(kWords)) stage = 1;
      } else {
        matched = depth == 0 && token == kWords[0] ? 1 : 0;
      }
    } else if (depth == 0 && c == ';') {
      return std::unexpected("No environment object");
    } else if (stage == 1 && depth == 0 && token == "=") {
      stage = 2;
    } else if (stage == 2 && c == '{') {
      break;
    }
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
      --depth;
    }
    i = *end;
  }
  if (i >= text.size()) return std::unexpected("No environment object");
  const std::size_t open = i;
  const auto extent = expression_extent(text, open + 1);
  if (!extent || extent->stop >= text.size()) return std::unexpected("Unclosed environment object");
  // A ',' or a ')' or ']' at the object's own depth is no closing brace.
  std::size_t stop = extent->stop;
  while (text[stop] != '}') {
    const auto more = expression_extent(text, stop + 1);
    if (!more || more->stop >= text.size()) return std::unexpected("Unclosed environment object");
    stop = more->stop;
  }
  return std::pair{open, stop};
}

namespace {

std::expected<std::vector<MemberSpan>, std::string> scan_members(std::string_view body) {
  std::vector<MemberSpan> members;
  std::size_t j = 0;
  while (true) {
    const std::size_t d = skip_trivia(body, j);
    if (d >= body.size()) return members;

    MemberSpan member;
    member.key_start = d;
    // Where a member that is no property starts its code, and its name.
    std::optional<std::size_t> other;
    std::size_t stop = 0;
    if (body.substr(d).starts_with("...") || body[d] == '[' || body[d] == '*') {
      other = d;
    } else {
      std::string key;
      std::size_t p = d;
      const bool quoted = body[d] == '"' || body[d] == '\'';
      if (quoted) {
        const auto end = skip_string(body, d);
        if (end == npos) return std::unexpected("Unclosed property name");
        key = read_js_string(body.substr(d + 1, end - d - 2));
        p = end;
      } else {
        p = name_end(body, d);
        if (p == d) return std::unexpected("Expected a property name");
        key = std::string(body.substr(d, p - d));
      }
      const auto after = skip_trivia(body, p);
      const char next = after < body.size() ? body[after] : ',';
      const bool modifier = !quoted && (key == "get" || key == "set" || key == "async" || key == "static");
      if (next == ':') {
        const auto v = skip_trivia(body, after + 1);
        if (v >= body.size()) return std::unexpected("Expected a property value");
        const auto extent = expression_extent(body, v);
        if (!extent) return std::unexpected(extent.error());
        const auto raw = trim_space(body.substr(v, extent->last - v));
        member.property = {std::move(key), std::string(raw), literal_of(raw)};
        member.is_property = true;
        member.value_start = v;
        member.value_end = extent->last;
        stop = extent->stop;
      } else if (next == ',' && !quoted) {
        // Shorthand: the name is the value.
        member.property.key = std::move(key);
        member.value_start = d;
        member.value_end = p;
        stop = after;
      } else if (next == '(' || next == '<' || next == '?') {
        member.property.key = std::move(key);
        other = d;
      } else if (modifier && (next == '"' || next == '\'' || next == '[' || next == '*' ||
                              name_end(body, after) > after)) {
        // An accessor or a method after its modifier: named by what follows.
        const auto name = name_end(body, after);
        if (name > after) member.property.key = std::string(body.substr(after, name - after));
        other = d;
      } else {
        return std::unexpected(fmt::format("Expected ':' after {}", key));
      }
    }
    if (other) {
      const auto extent = expression_extent(body, *other + (body.substr(*other).starts_with("...") ? 3 : 0));
      if (!extent) return std::unexpected(extent.error());
      member.value_start = *other;
      member.value_end = extent->last;
      stop = extent->stop;
    }
    j = skip_trivia(body, stop);
    if (j < body.size() && body[j] == ',') member.comma = j++;
    members.push_back(std::move(member));
  }
}

// The member whose value the object ends up with for `key`: the last one of
// that name, since a later member replaces an earlier one.
const MemberSpan* last_member(const std::vector<MemberSpan>& members, std::string_view key) {
  const auto found = std::find_if(members.rbegin(), members.rend(),
                                  [&](const MemberSpan& m) { return m.property.key == key; });
  return found == members.rend() ? nullptr : &*found;
}

// For each member, whether a later member of the same name replaces it.
std::vector<bool> replaced_members(const std::vector<MemberSpan>& members) {
  std::vector<bool> out(members.size());
  std::unordered_set<std::string_view> later;
  for (std::size_t k = members.size(); k-- > 0;) {
    const auto& name = members[k].property.key;
    if (name.empty()) continue;
    out[k] = !later.insert(name).second;
  }
  return out;
}

}  // namespace

std::expected<std::vector<EnvProperty>, std::string> parse_object_properties(std::string_view body) {
  auto members = scan_members(body);
  if (!members) return std::unexpected(members.error());
  std::vector<EnvProperty> properties;
  for (auto& member : *members) {
    if (member.is_property) properties.push_back(std::move(member.property));
  }
  return properties;
}

std::expected<std::vector<EnvVariable>, std::string> angular_variables(std::string_view text) {
  auto parsed = parse_object(text);
  if (!parsed) return std::unexpected(parsed.error());
  std::vector<EnvVariable> out;
  const auto replaced = replaced_members(parsed->members);
  for (std::size_t k = 0; k < parsed->members.size(); ++k) {
    auto& member = parsed->members[k];
    auto& property = member.property;
    if (member.is_property && property.literal && !replaced[k]) {
      out.push_back({std::move(property.key), std::move(*property.literal)});
    }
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
  const auto& members = parsed->members;
  const auto not_simple = [&] {
    return std::unexpected(EnvError::parse(fmt::format("{} is not a simple value", key)));
  };

  // Only the value's text changes; the rest of the object stays as written.
  // A getter, method or shorthand of that name is code, not a value.
  if (const auto* found = last_member(members, key)) {
    if (!found->is_property || !found->property.literal) return not_simple();
    out.replace(base + found->value_start, found->value_end - found->value_start,
                angular_value_literal(found->property.raw, value));
    return out;
  }

  const auto eol = line_ending_of(out);
  const std::string entry = (is_plain_key(key) ? std::string(key) : single_quoted(key)) + ": " +
                            angular_value_literal(std::nullopt, value);
  if (members.empty()) {
    const auto close_line = line_start(out, close, base);
    if (close_line > base && is_blank_or_comment(out, close_line, close)) {
      out.insert(close_line, "  " + entry + "," + eol);
    } else {
      out.insert(base, eol + "  " + entry + "," + eol);
    }
    return out;
  }

  // After the last member, on a line of its own when it stands on one, in
  // the layout of its separators.
  const auto& last = members.back();
  const std::size_t value_end = base + last.value_end;
  const auto key_line = line_start(out, base + last.key_start, base);
  const auto lead = std::string_view(out).substr(key_line, base + last.key_start - key_line);
  const auto leading = key_line > base ? leading_comma_indent(lead) : std::nullopt;
  std::string indent = "  ";
  if (key_line > base && only_blanks(lead)) indent = std::string(lead);
  if (leading) indent = std::string(*leading);

  if (last.comma != npos) {
    const std::size_t after = base + last.comma + 1;
    if (is_blank_line_rest(out, after, close)) {
      out.insert(before_cr(out, line_end_at(out, after)), eol + indent + entry + ",");
    } else {
      out.insert(after, " " + entry + ",");
    }
  } else if (!is_blank_line_rest(out, value_end, close)) {
    out.insert(value_end, ", " + entry);
  } else if (leading) {
    out.insert(before_cr(out, line_end_at(out, value_end)), eol + std::string(lead) + entry);
  } else {
    out.insert(before_cr(out, line_end_at(out, value_end)), eol + indent + entry + ",");
    out.insert(value_end, ",");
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
  auto& members = parsed->members;
  const auto erase = [&](std::size_t from, std::size_t to) {
    out.erase(from, to - from);
    close -= to - from;
  };
  bool removed = false;
  // From the last, so that earlier positions stay valid. Exactly one comma
  // goes with each property, so the separators left stay one between each
  // two members.
  for (std::size_t k = members.size(); k-- > 0;) {
    const auto& member = members[k];
    if (!member.is_property || member.property.key != key) continue;
    removed = true;
    std::size_t start = base + member.key_start;
    std::size_t end = base + member.value_end;
    const auto key_line = line_start(out, start, base);
    const auto lead = std::string_view(out).substr(key_line, start - key_line);
    const bool own_line = key_line > base && only_blanks(lead);

    if (k > 0 && members[k - 1].comma != npos && key_line > base && leading_comma_indent(lead)) {
      // The comma that leads the property's line goes with it.
      if (is_blank_line_rest(out, end, close)) {
        erase(key_line, line_end_at(out, end) + 1);
      } else {
        erase(base + members[k - 1].comma, end);
      }
      members[k - 1].comma = npos;
      continue;
    }

    if (member.comma != npos) {
      const std::size_t comma = base + member.comma;
      if (skip_blanks(out, end, comma) == comma) {
        end = comma + 1;
      } else {
        // A comma after a comment or on a later line: dropped on its own,
        // with its line when nothing else stands there.
        const auto comma_line = line_start(out, comma, base);
        if (comma_line > base && only_blanks(std::string_view(out).substr(comma_line, comma - comma_line)) &&
            is_blank_line_rest(out, comma + 1, close) &&
            only_blanks(std::string_view(out).substr(comma + 1,
                                                     before_cr(out, line_end_at(out, comma)) - comma - 1))) {
          erase(comma_line, line_end_at(out, comma) + 1);
        } else {
          erase(comma, skip_blanks(out, comma + 1, close));
        }
      }
    }
    // A property on lines of its own goes with those lines and a comment
    // after it; one among others on a line goes with the blanks after it.
    if (own_line && is_blank_line_rest(out, end, close)) {
      erase(key_line, line_end_at(out, end) + 1);
    } else {
      erase(start, skip_blanks(out, end, close));
    }
  }
  if (!removed) return std::unexpected(EnvError::variable_not_found());
  return out;
}

}  // namespace quelto_app_lib::domain::env_text
