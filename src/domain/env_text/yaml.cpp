#include "domain/env_text/yaml.hpp"

#include <optional>
#include <regex>

#include "domain/env_text/syntax.hpp"
#include "domain/text/lines.hpp"
#include "domain/text/lower_case.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::env_text {
namespace {

struct YamlNode {
  std::string key;        // the full dotted path
  std::string_view rest;  // the trimmed text after the first ':', in the scanned text
  std::size_t line = 0;
  std::size_t indent = 0;
  bool parent = false;
  // A parent whose value is a mapping (not "|" or ">"), so keys may go under it.
  bool mapping = false;
};

std::size_t indent_of(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

std::vector<YamlNode> scan(const std::vector<std::string_view>& lines) {
  std::vector<YamlNode> nodes;
  std::vector<std::pair<std::size_t, std::string>> stack;  // (indent, key)
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    const auto trimmed = text::trim_white_space(line);
    if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == '-') continue;
    const auto colon = trimmed.find(':');
    if (colon == std::string_view::npos) continue;
    const auto key = text::trim_white_space(trimmed.substr(0, colon));
    if (!is_property_key(key)) continue;
    const auto after = trimmed.substr(colon + 1);
    const auto rest = text::trim_white_space(after);
    const std::size_t indent = indent_of(line);
    while (!stack.empty() && stack.back().first >= indent) stack.pop_back();
    std::string path;
    for (const auto& [ignored, parent_key] : stack) path += parent_key + ".";
    path += key;
    // "key: # note" holds only a comment, so YAML reads it as an empty value
    // that opens a block, like "key:".
    const bool comment_only = rest.starts_with('#') && (after.front() == ' ' || after.front() == '\t');
    const bool opens = rest.empty() || rest == ">" || rest == "|" || comment_only;
    nodes.push_back({std::move(path), rest, n, indent, opens, rest.empty() || comment_only});
    if (opens) stack.emplace_back(indent, std::string(key));
  }
  return nodes;
}

bool is_sequence_entry(std::string_view trimmed) { return trimmed == "-" || trimmed.starts_with("- "); }

struct InsertPoint {
  std::size_t after_line;
  std::size_t child_indent;
};

// Where keys go at the end of the block that `parent` opens; none when the
// block holds a list, which cannot take keys.
std::optional<InsertPoint> block_end(const std::vector<std::string>& lines, const YamlNode& parent) {
  std::optional<std::size_t> first_child;
  std::size_t last = parent.line;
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
    last = i;
  }
  if (!first_child) return InsertPoint{last, parent.indent + 2};
  const auto child = text::trim_white_space(lines[*first_child]);
  if (child.front() == '-') return std::nullopt;
  return InsertPoint{last, indent_of(lines[*first_child])};
}

std::vector<std::string> split_key(std::string_view key) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = key.find('.', start);
    parts.emplace_back(key.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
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
  return std::string_view("|>[]{},*&!@`%").find(value.front()) != std::string_view::npos;
}

}  // namespace

std::vector<YamlEntry> yaml_entries(std::string_view text) {
  std::vector<YamlEntry> out;
  for (auto& node : scan(text::split_lines(text))) {
    if (node.parent) continue;
    out.push_back({std::move(node.key), decode_value(node.rest), node.line, node.indent});
  }
  return out;
}

std::string quote_yaml_value(std::string_view value) {
  const bool quote = value.empty() || text::trim_white_space(value).size() != value.size() ||
                     value.find_first_of("#'\":") != std::string_view::npos || starts_as_syntax(value) ||
                     is_special_word(value) || is_changed_number(value);
  return quote ? double_quoted(value) : std::string(value);
}

std::string set_yaml_variable(std::string_view text, std::string_view key, std::string_view value) {
  const auto written = quote_yaml_value(value);
  const auto nodes = scan(text::split_lines(text));
  auto lines = owned_lines(text);

  for (const auto& node : nodes) {
    if (node.parent || node.key != key) continue;
    const auto trimmed = text::trim_white_space(lines[node.line]);
    const auto key_as_written = text::trim_white_space(trimmed.substr(0, trimmed.find(':')));
    lines[node.line] = std::string(node.indent, ' ') + std::string(key_as_written) + ": " + written;
    return join_lines(lines);
  }

  // A second block for a parent that exists would be a duplicate key, which
  // Spring refuses; the new key goes into the deepest block that exists.
  const auto parts = split_key(key);
  std::string prefix;
  for (std::size_t k = parts.size() - 1; k >= 1; --k) {
    prefix.clear();
    for (std::size_t i = 0; i < k; ++i) prefix += (i ? "." : "") + parts[i];
    const YamlNode* parent = nullptr;
    for (const auto& node : nodes) {
      if (node.mapping && node.key == prefix) parent = &node;
    }
    if (!parent) continue;
    const auto point = block_end(lines, *parent);
    if (!point) break;
    const auto added = nested_lines(parts, k, point->child_indent, written);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(point->after_line + 1), added.begin(),
                 added.end());
    return join_lines(lines);
  }

  std::string out(text);
  if (!out.empty() && out.back() != '\n') out += '\n';
  for (const auto& line : nested_lines(parts, 0, 0, written)) out += line + "\n";
  return out;
}

std::expected<std::string, EnvError> remove_yaml_variable(std::string_view text, std::string_view key) {
  auto lines = owned_lines(text);
  for (const auto& node : scan(text::split_lines(text))) {
    if (node.parent || node.key != key) continue;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(node.line));
    return join_lines(lines);
  }
  return std::unexpected(EnvError::variable_not_found());
}

}  // namespace quelto_app_lib::domain::env_text
