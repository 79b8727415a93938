#include "domain/env_text/syntax.hpp"

#include "domain/text/lines.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::env_text {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_identifier(std::string_view text) {
  if (text.empty() || !(is_ascii_letter(text[0]) || text[0] == '_')) return false;
  for (char c : text) {
    if (!(is_ascii_letter(c) || is_ascii_digit(c) || c == '_')) return false;
  }
  return true;
}

bool is_property_key(std::string_view text) {
  if (text.empty() || !(is_ascii_letter(text[0]) || text[0] == '_')) return false;
  for (char c : text) {
    if (!(is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == '.' || c == '-')) return false;
  }
  return text.back() != '.' && text.find("..") == std::string_view::npos;
}

bool is_numeric_literal(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  int dots = 0;
  for (char c : text) {
    if (c == '.') {
      if (++dots > 1) return false;
    } else if (!is_ascii_digit(c)) {
      return false;
    }
  }
  return true;
}

std::string unescape_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == 'n') {
        out += '\n';
        ++i;
        continue;
      }
      if (next == '"' || next == '\'' || next == '\\') {
        out += next;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string decode_value(std::string_view text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    return unescape_quoted(text.substr(1, text.size() - 2));
  }
  const auto comment = text.find(" #");
  if (comment != std::string_view::npos) text = text.substr(0, comment);
  return std::string(text::trim_white_space(text));
}

std::string quoted_with(std::string_view value, char quote) {
  std::string out(1, quote);
  for (char c : value) {
    if (c == '\\' || c == quote) out += '\\';
    out += c;
  }
  out += quote;
  return out;
}

std::string double_quoted(std::string_view value) { return quoted_with(value, '"'); }

std::string quote_dotenv_value(std::string_view value) {
  const bool plain = !value.empty() && value.find_first_of(" \"#'=") == std::string_view::npos &&
                     text::trim_white_space(value).size() == value.size();
  return plain ? std::string(value) : double_quoted(value);
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

std::vector<std::string> owned_lines(std::string_view text) {
  std::vector<std::string> out;
  for (auto line : text::split_lines(text)) out.emplace_back(line);
  return out;
}

std::string replace_or_append_line(std::string_view text,
                                   const std::function<std::optional<std::string>(std::string_view)>& replace,
                                   std::string appended) {
  auto lines = owned_lines(text);
  bool matched = false;
  for (auto& line : lines) {
    if (auto replaced = replace(line)) {
      line = std::move(*replaced);
      matched = true;
    }
  }
  if (!matched) lines.push_back(std::move(appended));
  return join_lines(lines);
}

std::expected<std::string, EnvError> remove_key_lines(std::string_view text, std::string_view key,
                                                      LineKey key_of) {
  std::vector<std::string> kept;
  bool removed = false;
  for (auto line : text::split_lines(text)) {
    const auto found = key_of(line);
    if (found && *found == key) {
      removed = true;
    } else {
      kept.emplace_back(line);
    }
  }
  if (!removed) return std::unexpected(EnvError::variable_not_found());
  return join_lines(kept);
}

}  // namespace quelto_app_lib::domain::env_text
