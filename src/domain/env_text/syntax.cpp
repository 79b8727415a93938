/*
 * Character-level rules that the environment-file readers and writers share: checks on keys and
 * numbers, and the reading and writing of quoted values. Reading and writing are meant to match.
 * `quoted_with` puts a backslash only before a backslash or the quote, and `unescape_quoted`
 * removes exactly those, so such a value reads back unchanged through `decode_value`.
 * `closing_quote` decides whether `decode_value` reads a quoted value or a bare one, and
 * `has_control_character` is a check of its own that no other function here calls.
 */
#include "domain/env_text/syntax.hpp"

#include "domain/env_text/text_lines.hpp"
#include "domain/text/lines.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::env_text {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The closing quote of a text that starts with a quote, when only blanks or
// a comment follow it; a backslash escapes the character after it.
std::optional<std::size_t> closing_quote(std::string_view text) {
  // Only a text that opens with a quote can have a closing quote.
  if (text.empty() || (text.front() != '"' && text.front() != '\'')) return std::nullopt;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // Skips the escaped character, so an escaped quote never closes the value. A backslash as
      // the last character ends the loop with no close.
      ++i;
    } else if (text[i] == text.front()) {
      const auto after = text.substr(i + 1);
      const auto rest = text::trim_white_space(after);
      // The shorter trimmed text shows that a blank stood before '#'. For "\"a\"#x" nothing is
      // trimmed and there is no close. For "\"a\" #x" the close is index 2.
      if (rest.empty() || (rest.front() == '#' && rest.size() < after.size())) return i;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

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
  // A leading '.' is already refused by the first-character check, so this only refuses "a." and
  // "a..b".
  return text.back() != '.' && text.find("..") == std::string_view::npos;
}

bool is_numeric_literal(std::string_view text) {
  // The sign is dropped first, so a lone "-" fails the empty check below.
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
    // A backslash as the last character has nothing to escape and is kept as it stands.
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
  // For "\"a\\\"b\" # note", the escaped quote at index 3 is skipped and the close is at 5, so
  // "a\\\"b" is unescaped to a"b.
  if (const auto close = closing_quote(text)) return unescape_quoted(text.substr(1, *close - 1));
  // Text after the first closing quote that is no comment still reads as quoted when the text ends
  // in the same quote: "\"a\" b\"" reads as a" b.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    return unescape_quoted(text.substr(1, text.size() - 2));
  }
  // Only a '#' after a space starts a comment, so "a#b" keeps its '#'.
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
  // "abc" stays bare, while "a b" and an empty value come back double-quoted.
  const bool plain = !value.empty() && value.find_first_of(" \"#'=") == std::string_view::npos &&
                     text::trim_white_space(value).size() == value.size();
  return plain ? std::string(value) : double_quoted(value);
}

bool has_control_character(std::string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    // Tab is allowed because a line-based reader keeps it inside the line.
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
    const auto rest = value.substr(i);
    // Each byte position is tried, so a listed sequence is found wherever it starts.
    if (rest.starts_with("\xC2\x85") || rest.starts_with("\xE2\x80\xA8") ||
        rest.starts_with("\xE2\x80\xA9")) {
      return true;
    }
  }
  return false;
}

}  // namespace quelto_app_lib::domain::env_text
