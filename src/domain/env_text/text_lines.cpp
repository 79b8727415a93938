/*
 * Cuts a text into lines that each keep their own ending, edits them by index, and puts the bytes
 * back together with `join`. The constructor records the byte-order mark and takes the file's
 * ending from its first line break, and `insert` gives that ending to every new line. `replace`,
 * `insert` and `erase` shift the index of every later line. `apply` instead takes all its changes
 * against the current indices in one pass.
 */
#include "domain/env_text/text_lines.hpp"

namespace quelto_app_lib::domain::env_text {

std::string_view strip_bom(std::string_view text) {
  // Only the full three-byte mark is stripped.
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  return text;
}

std::string line_ending_of(std::string_view text) {
  const auto lf = text.find('\n');
  // `lf > 0` keeps `text[lf - 1]` in range. For "a\r\nb", lf is 2 and text[1] is '\r', so the
  // result is "\r\n".
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

TextLines::TextLines(std::string_view text) {
  const auto body = strip_bom(text);
  // Holds the mark or nothing, and `join` writes it back first.
  m_bom = std::string(text.substr(0, text.size() - body.size()));
  bool first_break = true;
  std::size_t start = 0;
  // An empty body gives no lines, and a final '\n' adds no empty line: "a\n" becomes the single
  // line {"a", "\n"}.
  while (start < body.size()) {
    const auto end = body.find('\n', start);
    if (end == std::string_view::npos) {
      m_lines.push_back({std::string(body.substr(start)), ""});
      break;
    }
    // `end > start` keeps the '\r' within this line, so an empty line never looks back into the
    // one before it.
    const bool crlf = end > start && body[end - 1] == '\r';
    const auto eol = crlf ? std::string("\r\n") : std::string("\n");
    // Only the first break sets the file's ending; later lines with other endings keep their own.
    if (first_break) {
      m_eol = eol;
      first_break = false;
    }
    m_lines.push_back({std::string(body.substr(start, end - start - (crlf ? 1 : 0))), eol});
    start = end + 1;
  }
}

void TextLines::insert(std::size_t at, const std::vector<std::string>& texts) {
  if (texts.empty()) return;
  std::vector<TextLine> added;
  for (const auto& text : texts) added.push_back({text, m_eol});
  // For lines {"a", ""}, appending "b" gives "a" the file's ending and leaves "b" without one, so
  // join yields "a\nb".
  if (at == m_lines.size() && !m_lines.empty() && m_lines.back().eol.empty()) {
    m_lines.back().eol = m_eol;
    added.back().eol.clear();
  }
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
}

void TextLines::replace(std::size_t from, std::size_t to, std::string text) {
  m_lines[from].text = std::move(text);
  // Needs from < to. The merged line keeps the last line's ending, so a final line with no ending
  // stays that way.
  m_lines[from].eol = m_lines[to - 1].eol;
  erase(from + 1, to);
}

void TextLines::erase(std::size_t from, std::size_t to) {
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(from),
                m_lines.begin() + static_cast<std::ptrdiff_t>(to));
}

void TextLines::apply(const std::vector<Change>& changes) {
  if (changes.empty()) return;
  std::vector<TextLine> out;
  out.reserve(m_lines.size());
  std::size_t next = 0;
  for (const auto& change : changes) {
    // The lines are moved out, so `m_lines` is only whole again after the assignment below.
    for (; next < change.from; ++next) out.push_back(std::move(m_lines[next]));
    if (change.text) out.push_back({*change.text, m_lines[change.to - 1].eol});
    next = change.to;
  }
  for (; next < m_lines.size(); ++next) out.push_back(std::move(m_lines[next]));
  m_lines = std::move(out);
}

std::string TextLines::join() const {
  std::string out = m_bom;
  for (const auto& line : m_lines) {
    out += line.text;
    out += line.eol;
  }
  return out;
}

}  // namespace quelto_app_lib::domain::env_text
