#include "domain/env_text/angular_environment.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "domain/env_text/syntax.hpp"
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

std::string single_quoted(std::string_view value) { return quoted_with(value, '\''); }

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
    return unescape_quoted(raw.substr(1, raw.size() - 2));
  }
  return std::nullopt;
}

// The end of an unquoted value: a ',' or a closing bracket at depth 0, a
// comment, or the end of the body.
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
    if (c == '/' && i + 1 < body.size() && (body[i + 1] == '*' || body[i + 1] == '/')) break;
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

struct ParsedObject {
  std::pair<std::size_t, std::size_t> braces;
  std::vector<EnvProperty> properties;
};

std::expected<ParsedObject, std::string> parse_object(std::string_view text) {
  const auto braces = find_environment_object(text);
  if (!braces) return std::unexpected(braces.error());
  const auto [open, close] = *braces;
  auto properties = parse_object_properties(text.substr(open + 1, close - open - 1));
  if (!properties) return std::unexpected(properties.error());
  return ParsedObject{*braces, std::move(*properties)};
}

}  // namespace

std::size_t skip_trivia(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++pos;
    } else if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '*') {
      const auto end = text.find("*/", pos + 2);
      pos = end == npos ? text.size() : end + 2;
    } else if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '/') {
      const auto end = text.find('\n', pos + 2);
      pos = end == npos ? text.size() : end;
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
      i = text.find('\n', i + 2);
      if (i == npos) break;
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

std::expected<std::vector<EnvProperty>, std::string> parse_object_properties(std::string_view body) {
  std::vector<EnvProperty> properties;
  std::size_t j = 0;
  while (true) {
    const std::size_t d = skip_trivia(body, j);
    if (d >= body.size()) return properties;

    std::string key;
    std::size_t p = d;
    if (body[d] == '"' || body[d] == '\'') {
      const auto end = skip_string(body, d);
      if (end == npos) return std::unexpected("Unclosed property name");
      key = unescape_quoted(body.substr(d + 1, end - d - 2));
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
    const auto raw = text::trim_white_space(body.substr(p, end - p));
    properties.push_back({std::move(key), std::string(raw), literal_of(raw)});

    j = skip_trivia(body, end);
    if (j < body.size() && body[j] == ',') ++j;
  }
}

std::expected<std::vector<EnvVariable>, std::string> angular_variables(std::string_view text) {
  auto parsed = parse_object(text);
  if (!parsed) return std::unexpected(parsed.error());
  std::vector<EnvVariable> out;
  for (auto& property : parsed->properties) {
    if (property.literal) out.push_back({std::move(property.key), std::move(*property.literal)});
  }
  return out;
}

std::string angular_value_literal(std::optional<std::string_view> old_raw, std::string_view value) {
  bool bare = false;
  if (!old_raw) {
    bare = is_boolean(value) || is_plain_number(value);
  } else {
    const auto old = text::trim_white_space(*old_raw);
    if (is_boolean(old)) {
      bare = is_boolean(value);
    } else if (is_numeric_literal(old)) {
      bare = is_plain_number(value);
    }
  }
  return bare ? std::string(value) : single_quoted(value);
}

std::string rewrite_environment_object(std::string_view text, std::pair<std::size_t, std::size_t> braces,
                                       const std::vector<EnvProperty>& properties) {
  std::string out(text.substr(0, braces.first + 1));
  out += '\n';
  for (const auto& property : properties) {
    // A key that is no identifier only reads back in quotes.
    out += "  ";
    out += is_plain_key(property.key) ? property.key : single_quoted(property.key);
    out += ": ";
    out += text::trim_white_space(property.raw);
    out += ",\n";
  }
  out += text.substr(braces.second);
  if (out.back() != '\n') out += '\n';
  return out;
}

std::expected<std::string, EnvError> set_angular_variable(std::string_view text, std::string_view key,
                                                          std::string_view value) {
  const std::string source =
      text::trim_white_space(text).empty() ? std::string(kEmptyEnvironment) : std::string(text);
  auto parsed = parse_object(source);
  if (!parsed) return std::unexpected(EnvError::parse(parsed.error()));
  auto& properties = parsed->properties;
  const auto found =
      std::find_if(properties.begin(), properties.end(), [&](const EnvProperty& p) { return p.key == key; });
  if (found == properties.end()) {
    properties.push_back({std::string(key), angular_value_literal(std::nullopt, value), std::string(value)});
  } else if (!found->literal) {
    return std::unexpected(EnvError::parse(fmt::format("{} is not a simple value", key)));
  } else {
    found->raw = angular_value_literal(found->raw, value);
    found->literal = std::string(value);
  }
  return rewrite_environment_object(source, parsed->braces, properties);
}

std::expected<std::string, EnvError> remove_angular_variable(std::string_view text, std::string_view key) {
  auto parsed = parse_object(text);
  if (!parsed) return std::unexpected(EnvError::parse(parsed.error()));
  auto& properties = parsed->properties;
  const auto removed = std::erase_if(properties, [&](const EnvProperty& p) { return p.key == key; });
  if (removed == 0) return std::unexpected(EnvError::variable_not_found());
  return rewrite_environment_object(text, parsed->braces, properties);
}

}  // namespace quelto_app_lib::domain::env_text
