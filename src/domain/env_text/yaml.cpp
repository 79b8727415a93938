#include "domain/env_text/yaml.hpp"

#include <fmt/format.h>

#include <optional>
#include <regex>

#include "domain/env_text/syntax.hpp"
#include "domain/env_text/text_lines.hpp"
#include "domain/text/lines.hpp"
#include "domain/text/lower_case.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::env_text {
namespace {

constexpr auto npos = std::string_view::npos;

using Lines = std::vector<std::string_view>;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// YAML trims spaces and tabs only.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::size_t indent_of(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

struct YamlNode {
  std::string key;  // the full dotted path
  std::size_t line = 0;
  std::size_t indent = 0;
  // "key:" with nothing but a comment after it: it opens a block.
  bool parent = false;
  // Leaves: where the value starts on `line`, one past its last line, where
  // what follows it on that last line (blanks and a comment) starts, and its
  // value.
  std::size_t value_start = 0;
  std::size_t end_line = 0;
  std::size_t suffix_line = 0;
  std::size_t suffix_start = 0;
  std::string value;
};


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
std::optional<std::pair<std::size_t, std::size_t>> find_closing_quote(const Lines& lines, std::size_t n,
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

bool is_comment_or_blank(std::string_view text) {
  const auto trimmed = trim_blanks(text);
  return trimmed.empty() || (trimmed.front() == '#' && trimmed.size() < text.size());
}

// Where a comment starts in a plain scalar's text: at a '#' after a blank.
std::size_t plain_comment(std::string_view text) {
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '#' && is_blank(text[i - 1])) return i;
  }
  return npos;
}

// The length of a block scalar header ("|", ">-", "|2+"), when `rest` is one
// with nothing but a comment after it.
std::optional<std::size_t> block_header(std::string_view rest) {
  if (rest.empty() || (rest.front() != '|' && rest.front() != '>')) return std::nullopt;
  std::size_t n = 1;
  while (n < rest.size() && n < 3 && std::string_view("+-123456789").find(rest[n]) != npos) ++n;
  if (!is_comment_or_blank(rest.substr(n))) return std::nullopt;
  return n;
}

// The value of a block scalar with `header` over `content` lines.
std::string read_block(std::string_view header, const Lines& content, std::size_t trailing_blanks,
                       std::size_t key_indent) {
  const bool literal = header.front() == '|';
  const bool strip = header.find('-') != npos;
  const bool keep = header.find('+') != npos;
  std::size_t indent = 0;
  if (const auto digit = header.find_first_of("123456789"); digit != npos) {
    indent = key_indent + static_cast<std::size_t>(header[digit] - '0');
  } else {
    for (const auto line : content) {
      if (!trim_blanks(line).empty()) {
        indent = indent_of(line);
        break;
      }
    }
  }
  std::vector<std::string_view> body;
  for (const auto line : content) {
    body.push_back(trim_blanks(line).empty() ? std::string_view()
                                             : line.substr(std::min(indent, indent_of(line))));
  }
  std::string out;
  if (literal) {
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (i) out += '\n';
      out += body[i];
    }
  } else {
    // Folding: lines of text join with a space, empty lines become line
    // feeds, and more-indented lines keep their breaks.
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
  }
  if (!body.empty() && !strip) out += '\n';
  if (keep) out.append(trailing_blanks, '\n');
  return out;
}

// Fills in where the value of a leaf ends and what it is. `rest` is the
// trimmed text after the key's ':' on the leaf's line.
void read_leaf(const Lines& lines, YamlNode& node, std::string_view rest) {
  const auto first = lines[node.line];
  node.end_line = node.line + 1;

  if (const auto header = block_header(rest)) {
    std::size_t last = node.line;
    std::size_t m = node.line + 1;
    for (; m < lines.size(); ++m) {
      if (trim_blanks(lines[m]).empty()) continue;
      if (indent_of(lines[m]) <= node.indent) break;
      last = m;
    }
    node.end_line = last + 1;
    const Lines content(lines.begin() + static_cast<std::ptrdiff_t>(node.line + 1),
                        lines.begin() + static_cast<std::ptrdiff_t>(node.end_line));
    node.suffix_line = node.line;
    node.suffix_start = node.value_start + *header;
    node.value = read_block(rest.substr(0, *header), content, m - node.end_line, node.indent);
    return;
  }

  if (rest.front() == '"' || rest.front() == '\'') {
    const auto close = find_closing_quote(lines, node.line, node.value_start);
    if (close) {
      const auto [m, column] = *close;
      const auto after = lines[m].substr(column + 1);
      if (is_comment_or_blank(after)) {
        std::string raw;
        for (std::size_t k = node.line; k <= m; ++k) {
          const auto line = lines[k];
          const auto from = k == node.line ? node.value_start + 1 : 0;
          const auto to = k == m ? column : line.size();
          if (k != node.line) raw += '\n';
          raw += line.substr(from, to - from);
        }
        node.end_line = m + 1;
        node.suffix_line = m;
        node.suffix_start = column + 1;
        node.value = read_quoted(raw, rest.front());
        return;
      }
    }
  }

  // A plain scalar, continued on more-indented lines until a comment.
  auto text = first.substr(node.value_start);
  const auto comment = plain_comment(text);
  auto value_text = trim_blanks(text.substr(0, comment));
  std::string value(value_text);
  std::size_t last = node.line;
  std::size_t value_end = node.value_start + value_text.size();
  if (comment == npos) {
    std::size_t empty = 0;
    for (std::size_t m = node.line + 1; m < lines.size(); ++m) {
      const auto trimmed = trim_blanks(lines[m]);
      if (trimmed.empty()) {
        ++empty;
        continue;
      }
      if (indent_of(lines[m]) <= node.indent || trimmed.front() == '#') break;
      const auto cut = plain_comment(trimmed);
      const auto piece = trim_blanks(trimmed.substr(0, cut));
      if (empty == 0) {
        value += ' ';
      } else {
        value.append(empty, '\n');
      }
      value += piece;
      empty = 0;
      last = m;
      value_end = static_cast<std::size_t>(piece.data() - lines[m].data()) + piece.size();
      if (cut != npos) break;
    }
  }
  node.end_line = last + 1;
  node.suffix_line = last;
  node.suffix_start = value_end;
  node.value = std::move(value);
}

std::vector<YamlNode> scan(const Lines& lines) {
  std::vector<YamlNode> nodes;
  nodes.reserve(lines.size());
  std::vector<std::pair<std::size_t, std::string>> stack;  // (indent, key)
  std::size_t n = 0;
  while (n < lines.size()) {
    const std::string_view line = lines[n];
    const auto trimmed = text::trim_white_space(line);
    const auto colon = trimmed.find(':');
    if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == '-' || colon == npos) {
      ++n;
      continue;
    }
    const auto key = text::trim_white_space(trimmed.substr(0, colon));
    if (!is_property_key(key)) {
      ++n;
      continue;
    }
    const std::size_t indent = indent_of(line);
    const auto colon_at = static_cast<std::size_t>(trimmed.data() - line.data()) + colon;
    const auto after = line.substr(colon_at + 1);
    const auto rest = trim_blanks(after);
    while (!stack.empty() && stack.back().first >= indent) stack.pop_back();
    YamlNode node;
    for (const auto& [ignored, parent_key] : stack) node.key += parent_key + ".";
    node.key += key;
    node.line = n;
    node.indent = indent;
    // "key: # note" holds only a comment, so YAML reads it like "key:".
    if (rest.empty() || is_comment_or_blank(after)) {
      node.parent = true;
      node.end_line = n + 1;
      stack.emplace_back(indent, std::string(key));
    } else {
      node.value_start = static_cast<std::size_t>(rest.data() - line.data());
      read_leaf(lines, node, rest);
    }
    n = node.end_line;
    nodes.push_back(std::move(node));
  }
  return nodes;
}

bool is_sequence_entry(std::string_view trimmed) { return trimmed == "-" || trimmed.starts_with("- "); }

// What the block that `parent` opens holds.
struct Block {
  std::size_t last_line = 0;  // keys go after it
  std::size_t child_indent = 0;
  bool has_children = false;
  bool list = false;
};

Block block_of(const Lines& lines, const std::vector<YamlNode>& nodes, const YamlNode& parent) {
  std::vector<std::size_t> end_of(lines.size(), 0);
  for (const auto& node : nodes) end_of[node.line] = node.end_line;
  std::optional<std::size_t> first_child;
  Block block{parent.line, parent.indent + 2, false, false};
  for (std::size_t i = parent.line + 1; i < lines.size(); ++i) {
    const auto trimmed = text::trim_white_space(lines[i]);
    if (trimmed.empty()) continue;
    const std::size_t indent = indent_of(lines[i]);
    const bool comment = trimmed.front() == '#';
    const bool inside =
        indent > parent.indent || (indent == parent.indent && !first_child && is_sequence_entry(trimmed));
    if (!inside) {
      // A comment at the parent's level may sit between its children.
      if (comment) continue;
      break;
    }
    if (!comment && !first_child) first_child = i;
    block.last_line = i;
    // A value over several lines is passed whole, however it is indented.
    if (end_of[i] > i + 1) {
      block.last_line = end_of[i] - 1;
      i = block.last_line;
    }
  }
  if (!first_child) return block;
  block.has_children = true;
  block.list = text::trim_white_space(lines[*first_child]).front() == '-';
  block.child_indent = indent_of(lines[*first_child]);
  return block;
}

std::vector<std::string> split_key(std::string_view key) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = key.find('.', start);
    parts.emplace_back(key.substr(start, dot - start));
    if (dot == npos) break;
    start = dot + 1;
  }
  return parts;
}

// One line per part, each nested two spaces deeper; the last holds the value.
std::vector<std::string> nested_lines(const std::vector<std::string>& parts, std::size_t from,
                                      std::size_t indent, std::string_view written) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < parts.size(); ++i) {
    std::string line(indent + 2 * (i - from), ' ');
    line += parts[i];
    line += i + 1 == parts.size() ? ": " + std::string(written) : ":";
    out.push_back(std::move(line));
  }
  return out;
}

// Numbers that YAML 1.1 or 1.2 reads whose text would come back different
// (leading zeros, signs, underscores, octal, hex, floats, infinities).
bool is_changed_number(std::string_view value) {
  static const std::regex number(
      R"([-+]?[0-9][0-9_]*|[-+]?0b[01_]+|[-+]?0o[0-7_]+|[-+]?0x[0-9a-fA-F_]+)"
      R"(|[-+]?([0-9][0-9_]*)?\.[0-9._]*([eE][-+]?[0-9]+)?|[-+]?[0-9][0-9_]*[eE][-+]?[0-9]+)"
      R"(|[-+]?\.(inf|Inf|INF)|\.(nan|NaN|NAN))");
  static const std::regex plain_integer(R"(0|-?[1-9][0-9]*)");
  const std::string text(value);
  return std::regex_match(text, number) && !std::regex_match(text, plain_integer);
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
  if (value == "-" || value == "?" || value.starts_with("- ") || value.starts_with("? ")) return true;
  return std::string_view("|>[]{},*&!@`%").find(value.front()) != npos;
}

// The escape of a character that YAML holds only escaped: C0 controls but
// tab, DEL, C1 controls, and the line and paragraph separators, which YAML
// 1.1 readers take as line breaks. Empty for any other character.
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
  if (value.substr(i).starts_with("\xE2\x80\xA8") || value.substr(i).starts_with("\xE2\x80\xA9")) {
    const bool line = value[i + 2] == '\xA8';
    i += 2;
    return line ? "\\L" : "\\P";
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

Lines views_of(const TextLines& lines) {
  Lines out;
  for (std::size_t i = 0; i < lines.size(); ++i) out.push_back(lines[i]);
  return out;
}

const YamlNode* find_node(const std::vector<YamlNode>& nodes, std::string_view key, bool parent) {
  for (const auto& node : nodes) {
    if (node.parent == parent && node.key == key) return &node;
  }
  return nullptr;
}

}  // namespace

std::vector<YamlEntry> yaml_entries(std::string_view text) {
  std::vector<YamlEntry> out;
  for (auto& node : scan(text::split_lines(strip_bom(text)))) {
    if (node.parent) continue;
    out.push_back({std::move(node.key), std::move(node.value), node.line, node.indent});
  }
  return out;
}

std::string quote_yaml_value(std::string_view value) {
  const bool quote = value.empty() || text::trim_white_space(value).size() != value.size() ||
                     value.find_first_of("#'\":") != npos || starts_as_syntax(value) ||
                     is_special_word(value) || is_changed_number(value) || needs_escape(value);
  return quote ? yaml_double_quoted(value) : std::string(value);
}

std::expected<std::string, EnvError> set_yaml_variable(std::string_view text, std::string_view key,
                                                       std::string_view value) {
  const auto written = quote_yaml_value(value);
  TextLines lines(text);
  const auto views = views_of(lines);
  const auto nodes = scan(views);

  // The leaf's value, over all its lines, gives way to the new one; the
  // key as written and a comment after the value stay.
  if (const auto* leaf = find_node(nodes, key, false)) {
    const auto& first = lines[leaf->line];
    const auto& suffix_line = lines[leaf->suffix_line];
    lines.replace(leaf->line, leaf->end_line,
                  first.substr(0, leaf->value_start) + written + suffix_line.substr(leaf->suffix_start));
    return lines.join();
  }

  // A key that opens a block keeps its children; only an empty one takes a value.
  if (const auto* parent = find_node(nodes, key, true)) {
    const auto block = block_of(views, nodes, *parent);
    if (block.has_children) {
      return std::unexpected(EnvError::parse(
          fmt::format("{} holds {}, not a value", key, block.list ? "a list" : "nested keys")));
    }
    const auto& line = lines[parent->line];
    const auto colon = line.find(':', line.find(split_key(key).back()));
    const auto after = std::string_view(line).substr(colon + 1);
    lines.replace(parent->line, line.substr(0, colon + 1) + " " + written +
                                    (trim_blanks(after).empty() ? std::string() : std::string(after)));
    return lines.join();
  }

  // The new key goes into the deepest block that exists: a second block for
  // the same parent would be a duplicate key, which Spring refuses.
  const auto parts = split_key(key);
  std::string prefix;
  for (std::size_t k = 1; k < parts.size(); ++k) {
    prefix += (k > 1 ? "." : "") + parts[k - 1];
    if (find_node(nodes, prefix, false)) {
      return std::unexpected(EnvError::parse(fmt::format("{} holds a value, not nested keys", prefix)));
    }
  }
  for (std::size_t k = parts.size() - 1; k >= 1; --k) {
    prefix.clear();
    for (std::size_t i = 0; i < k; ++i) prefix += (i ? "." : "") + parts[i];
    const YamlNode* parent = nullptr;
    for (const auto& node : nodes) {
      if (node.parent && node.key == prefix) parent = &node;
    }
    if (!parent) continue;
    const auto block = block_of(views, nodes, *parent);
    if (block.list) {
      return std::unexpected(EnvError::parse(fmt::format("{} holds a list, not nested keys", prefix)));
    }
    lines.insert(block.last_line + 1, nested_lines(parts, k, block.child_indent, written));
    return lines.join();
  }

  lines.insert(lines.size(), nested_lines(parts, 0, 0, written));
  return lines.join();
}

std::expected<std::string, EnvError> remove_yaml_variable(std::string_view text, std::string_view key) {
  TextLines lines(text);
  const auto nodes = scan(views_of(lines));
  const auto* leaf = find_node(nodes, key, false);
  if (!leaf) return std::unexpected(EnvError::variable_not_found());
  lines.erase(leaf->line, leaf->end_line);
  return lines.join();
}

}  // namespace quelto_app_lib::domain::env_text
