#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A text cut into lines that keep their own line endings, so that an edit
// puts back every byte it does not change: a byte-order mark, CRLF endings
// and a last line without a line feed all survive.
namespace quelto_app_lib::domain::env_text {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The text without a leading UTF-8 byte-order mark.
std::string_view strip_bom(std::string_view text);

// The text's line ending: that of its first line break, "\n" without one.
std::string line_ending_of(std::string_view text);

struct TextLine {
  std::string text;  // without its ending
  std::string eol;   // "\r\n", "\n", or "" for a last line without one
};

class TextLines {
 public:
  // Lines as the readers cut them (text::split_lines), after the mark.
  explicit TextLines(std::string_view text);

  std::size_t size() const { return m_lines.size(); }
  const std::string& operator[](std::size_t i) const { return m_lines[i].text; }
  void replace(std::size_t i, std::string text) { m_lines[i].text = std::move(text); }

  // Lines [from, to) become the one line `text`, with the ending of the last.
  void replace(std::size_t from, std::size_t to, std::string text);

  // New lines before line `at` (at == size() appends), each with the file's
  // own ending. Going after a last line without an ending, that line gets
  // one and the last new line goes without, so the file still ends so.
  void insert(std::size_t at, const std::vector<std::string>& texts);

  // Drops lines [from, to) with their endings.
  void erase(std::size_t from, std::size_t to);

  // Several replacements in one pass, so that many of them cost no more than
  // one: lines [from, to) become the one line `text` (with the ending of the
  // last), or go when it is none. Changes are sorted and do not overlap.
  struct Change {
    std::size_t from = 0;
    std::size_t to = 0;
    std::optional<std::string> text;
  };
  void apply(const std::vector<Change>& changes);

  // The file's line ending: that of its first line break, "\n" without one.
  const std::string& eol() const { return m_eol; }

  std::string join() const;

 private:
  std::string m_bom;
  std::string m_eol = "\n";
  std::vector<TextLine> m_lines;
};

}  // namespace quelto_app_lib::domain::env_text
