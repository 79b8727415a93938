/*
 * Reads a properties text the way java.util.Properties does, on UTF-16 units. LineReader yields
 * logical lines: it skips leading blanks and empty lines, drops lines starting with '#' or '!',
 * and joins a line ending in an odd run of backslashes to the next. load_java_properties decodes
 * the UTF-8 input, splits each logical line into key and value, unescapes both with load_convert
 * and stores them as UTF-8, a later key replacing an earlier one.
 */
#include "support/java_properties.hpp"

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <optional>

#include "domain/env_text/syntax.hpp"
#include "domain/env_text/text_lines.hpp"

// A direct port of the reader in java.util.Properties (JDK 17): it works on
// UTF-16 units as Java does, so that it shares no code with the reader it
// checks.
namespace quelto_test {
namespace {

using Units = std::u16string;

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\f'; }

class LineReader {
 public:
  explicit LineReader(const Units& text) : m_text(text) {}

  // The next logical line, or none at the end of the text.
  std::optional<Units> read_line() {
    Units line;
    bool skip_white_space = true;
    // Set after a continuation, so that a line break met while skipping the joined line's leading
    // blanks ends the logical line instead of being skipped.
    bool appended_line_begin = false;
    bool preceding_backslash = false;
    while (true) {
      if (m_off >= m_text.size()) {
        if (line.empty()) return std::nullopt;
        if (preceding_backslash) line.pop_back();
        return line;
      }
      const char16_t c = m_text[m_off++];
      // A '\r' ended the previous line; a '\n' right after it is part of that ending, so "\r\n"
      // counts as one break.
      if (m_skip_lf) {
        m_skip_lf = false;
        if (c == u'\n') continue;
      }
      if (skip_white_space) {
        if (is_blank(c)) continue;
        if (!appended_line_begin && (c == u'\r' || c == u'\n')) continue;
        skip_white_space = false;
        appended_line_begin = false;
      }
      // On a continued line the text so far is not empty, so a '#' there is plain text.
      if (line.empty() && (c == u'#' || c == u'!')) {
        while (m_off < m_text.size()) {
          const char16_t b = m_text[m_off++];
          if (b == u'\n') break;
          if (b == u'\r') {
            m_skip_lf = true;
            break;
          }
        }
        skip_white_space = true;
        continue;
      }
      if (c != u'\n' && c != u'\r') {
        line += c;
        // Backslashes pair up: after two of them the flag is off again, so only an odd run at the
        // end continues the line.
        preceding_backslash = c == u'\\' ? !preceding_backslash : false;
        continue;
      }
      if (line.empty()) {
        skip_white_space = true;
        continue;
      }
      // A break that is the last character of the text ends the line, and a trailing backslash is
      // dropped since nothing follows to join.
      if (m_off >= m_text.size()) {
        if (preceding_backslash) line.pop_back();
        return line;
      }
      if (!preceding_backslash) return line;
      line.pop_back();
      skip_white_space = true;
      appended_line_begin = true;
      preceding_backslash = false;
      if (c == u'\r') m_skip_lf = true;
    }
  }

 private:
  const Units& m_text;
  std::size_t m_off = 0;
  bool m_skip_lf = false;
};

std::optional<Units> load_convert(const Units& in, std::size_t off, std::size_t end) {
  Units out;
  while (off < end) {
    char16_t c = in[off++];
    if (c != u'\\') {
      out += c;
      continue;
    }
    if (off == end) {
      out += c;
      break;
    }
    c = in[off++];
    if (c == u'u') {
      if (off + 4 > end) return std::nullopt;
      char16_t value = 0;
      for (int i = 0; i < 4; ++i) {
        const char16_t h = in[off++];
        int digit = -1;
        if (h >= u'0' && h <= u'9') digit = h - u'0';
        if (h >= u'a' && h <= u'f') digit = h - u'a' + 10;
        if (h >= u'A' && h <= u'F') digit = h - u'A' + 10;
        if (digit < 0) return std::nullopt;
        value = static_cast<char16_t>((value << 4) + digit);
      }
      out += value;
    } else if (c == u't') {
      out += u'\t';
    } else if (c == u'r') {
      out += u'\r';
    } else if (c == u'n') {
      out += u'\n';
    } else if (c == u'f') {
      out += u'\f';
    } else {
      // Any other escaped character stands for itself, e.g. "\=" gives '=' and two backslashes
      // give one.
      out += c;
    }
  }
  return out;
}

std::string to_utf8(const Units& units) {
  std::string out;
  icu::UnicodeString(units.data(), static_cast<int32_t>(units.size())).toUTF8String(out);
  return out;
}

}  // namespace

std::expected<std::map<std::string, std::string>, std::string> load_java_properties(std::string_view utf8) {
  const auto decoded =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  const Units text(decoded.getBuffer(), static_cast<std::size_t>(decoded.length()));
  std::map<std::string, std::string> out;
  LineReader reader(text);
  while (const auto line = reader.read_line()) {
    const auto limit = line->size();
    std::size_t key_length = 0;
    std::size_t value_start = limit;
    bool has_separator = false;
    bool preceding_backslash = false;
    while (key_length < limit) {
      const char16_t c = (*line)[key_length];
      // For "a\=b=c" the escaped first '=' is skipped, the key range is "a\=b" and load_convert
      // turns it into "a=b".
      if ((c == u'=' || c == u':') && !preceding_backslash) {
        value_start = key_length + 1;
        has_separator = true;
        break;
      }
      if (is_blank(c) && !preceding_backslash) {
        value_start = key_length + 1;
        break;
      }
      preceding_backslash = c == u'\\' ? !preceding_backslash : false;
      ++key_length;
    }
    // Blanks after the key are skipped and one '=' or ':' is taken if no separator was found yet;
    // "key  = value" puts value_start at 'v'.
    while (value_start < limit) {
      const char16_t c = (*line)[value_start];
      if (!is_blank(c)) {
        if (!has_separator && (c == u'=' || c == u':')) {
          has_separator = true;
        } else {
          break;
        }
      }
      ++value_start;
    }
    const auto key = load_convert(*line, 0, key_length);
    const auto value = load_convert(*line, value_start, limit);
    if (!key || !value) return std::unexpected("Malformed \\uxxxx encoding.");
    out[to_utf8(*key)] = to_utf8(*value);
  }
  return out;
}

std::map<std::string, std::string> java_property_rows(std::string_view utf8) {
  namespace env_text = quelto_app_lib::domain::env_text;
  const auto loaded = load_java_properties(env_text::strip_bom(utf8));
  EXPECT_TRUE(loaded) << loaded.error();
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : loaded.value_or(std::map<std::string, std::string>{})) {
    if (!key.empty()) out.emplace(key, value);
  }
  return out;
}

}  // namespace quelto_test
