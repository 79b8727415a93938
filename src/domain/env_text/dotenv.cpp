#include "domain/env_text/dotenv.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "domain/env_text/syntax.hpp"
#include "domain/env_text/text_lines.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::env_text {
namespace {

constexpr std::string_view kExport = "export ";
constexpr auto npos = std::string_view::npos;

// The trimmed line without a leading "export ".
std::string_view without_export(std::string_view trimmed) {
  if (trimmed.starts_with(kExport)) trimmed.remove_prefix(kExport.size());
  return trimmed;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether what follows a closing quote on its line lets dotenv readers take
// the quote as the value's end: blanks, and perhaps a comment.
bool is_quote_tail(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size() && is_blank(rest[i])) ++i;
  return i == rest.size() || rest[i] == '#' || text::trim_white_space(rest).empty();
}

// The inside of a quoted value with the escapes dotenv readers take: in
// double quotes \\ \' \" \a \b \f \n \r \t \v, in single quotes \\ and \'.
// Any other backslash stays.
std::string unescape_dotenv(std::string_view inside, char quote) {
  constexpr std::string_view kDouble = "\\\\''\"\"a\ab\bf\fn\nr\rt\tv\v";
  constexpr std::string_view kSingle = "\\\\''";
  const auto escapes = quote == '"' ? kDouble : kSingle;
  std::string out;
  out.reserve(inside.size());
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (inside[i] == '\\' && i + 1 < inside.size()) {
      std::size_t at = 0;
      while (at < escapes.size() && escapes[at] != inside[i + 1]) at += 2;
      if (at < escapes.size()) {
        out += escapes[at + 1];
        ++i;
        continue;
      }
    }
    out += inside[i];
  }
  return out;
}

// A value on one line, `value` starting where it starts: its text and how
// many bytes of `value` it takes. A quote that a closing one ends (a
// backslash escapes the character after it), with only blanks or a comment
// after it, quotes the value; any other value goes up to blanks before a
// '#', trimmed.
std::pair<std::string, std::size_t> single_line_value(std::string_view value) {
  if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
    for (std::size_t i = 1; i < value.size(); ++i) {
      if (value[i] == '\\') {
        ++i;
      } else if (value[i] == value.front()) {
        if (!is_quote_tail(value.substr(i + 1))) break;
        return {unescape_dotenv(value.substr(1, i - 1), value.front()), i + 1};
      }
    }
  }
  auto text = value;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '#' && is_blank(text[i - 1])) {
      text = text.substr(0, i);
      break;
    }
  }
  text = text::trim_white_space(text);
  return {std::string(text), text.size()};
}

// The first quote of the kind at or after `from` in the line that no
// backslash precedes, or npos.
std::size_t unescaped_quote(std::string_view line, std::size_t from, char quote) {
  for (std::size_t i = from; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == quote) {
      ++i;
    } else if (line[i] == quote) {
      return i;
    }
  }
  return npos;
}

// Where a quoted value whose opening quote stands at `start` in line
// `first` ends, on that line or a later one: at the first quote of its kind
// that no backslash precedes, as dotenv readers find it, and only when
// blanks or a comment follow it.
struct QuotedEnd {
  std::size_t line = 0;  // the line of the closing quote
  std::size_t at = 0;    // its place in that line
};

// For each line and quote kind, the first line from there on that holds an
// unescaped quote of the kind, so that finding the end of a value that never
// closes costs no walk over the rest of the file.
class QuoteIndex {
 public:
  explicit QuoteIndex(const TextLines& lines) : m_next(2, std::vector<std::size_t>(lines.size() + 1, npos)) {
    for (std::size_t n = lines.size(); n-- > 0;) {
      for (int kind = 0; kind < 2; ++kind) {
        const char quote = kind == 0 ? '"' : '\'';
        const bool here = unescaped_quote(lines[n], 0, quote) != npos;
        m_next[kind][n] = here ? n : m_next[kind][n + 1];
        if (!m_last[kind] && lines[n].find(quote) != npos) m_last[kind] = QuotedEnd{n, lines[n].rfind(quote)};
      }
    }
  }
  // The first line from `from` on with an unescaped quote of the kind.
  std::size_t next_line(std::size_t from, char quote) const { return m_next[kind(quote)][from]; }
  // The last quote of the kind in the text.
  std::optional<QuotedEnd> last(char quote) const { return m_last[kind(quote)]; }

 private:
  static int kind(char quote) { return quote == '"' ? 0 : 1; }
  std::vector<std::vector<std::size_t>> m_next;
  std::optional<QuotedEnd> m_last[2];
};

std::optional<QuotedEnd> quoted_end(const TextLines& lines, const QuoteIndex& index, std::size_t first,
                                    std::size_t start) {
  const char quote = lines[first][start];
  std::optional<QuotedEnd> end = QuotedEnd{first, unescaped_quote(lines[first], start + 1, quote)};
  if (end->at == npos) {
    end->line = index.next_line(first + 1, quote);
    if (end->line != npos) {
      end->at = unescaped_quote(lines[end->line], 0, quote);
    } else {
      // Every quote after the opening one is escaped: the readers' search
      // then settles on the last of them.
      end = index.last(quote);
      if (!end || end->line < first || (end->line == first && end->at <= start)) return std::nullopt;
    }
  }
  if (!is_quote_tail(std::string_view(lines[end->line]).substr(end->at + 1))) return std::nullopt;
  return end;
}

}  // namespace

std::optional<std::string> dotenv_key(std::string_view line) {
  const auto trimmed = text::trim_white_space(line);
  if (trimmed.empty() || trimmed.front() == '#') return std::nullopt;
  const auto rest = without_export(trimmed);
  const auto eq = rest.find('=');
  if (eq == npos) return std::nullopt;
  const auto key = text::trim_white_space(rest.substr(0, eq));
  if (!is_identifier(key)) return std::nullopt;
  return std::string(key);
}

std::vector<DotenvEntry> dotenv_entries(const TextLines& lines) {
  std::vector<DotenvEntry> out;
  const QuoteIndex index(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto key = dotenv_key(lines[i]);
    if (!key) continue;
    const std::string_view line = lines[i];
    const auto eq = line.find('=');
    const auto value = text::trim_white_space_start(line.substr(eq + 1));
    const auto start = line.size() - value.size();
    DotenvEntry entry{i, i + 1, std::move(*key), {}, start, {}};
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
      if (const auto end = quoted_end(lines, index, i, start)) {
        // A quoted value may go on over several lines; their line feeds are
        // part of it.
        std::string inside;
        for (std::size_t n = i; n <= end->line; ++n) {
          const std::string_view text = lines[n];
          const auto from = n == i ? start + 1 : 0;
          inside.append(text.substr(from, (n == end->line ? end->at : text.size()) - from));
          if (n != end->line) inside += '\n';
        }
        entry.end = end->line + 1;
        entry.value = unescape_dotenv(inside, value.front());
        entry.tail = std::string(lines[end->line]).substr(end->at + 1);
        out.push_back(std::move(entry));
        i = end->line;
        continue;
      }
    }
    // Unquoted, or a quote that does not end as a quoted value: one line.
    auto [text, length] = single_line_value(value);
    entry.value = std::move(text);
    entry.tail = std::string(value.substr(length));
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<EnvVariable> dotenv_variables(std::string_view text) {
  std::vector<EnvVariable> out;
  for (auto& entry : dotenv_entries(TextLines(text)))
    out.push_back({std::move(entry.key), std::move(entry.value)});
  return out;
}

std::string write_dotenv_value(std::string_view value) {
  // A backslash just before a closing quote reads as an escaped quote, which
  // sends dotenv readers on to the next quote in the file: such a value goes
  // bare when nothing else asks for quotes.
  const bool bare_ok = !value.empty() && value.find('#') == npos && value.front() != '"' &&
                       value.front() != '\'' && value.front() != '`' &&
                       text::trim_white_space(value).size() == value.size();
  if (value.ends_with('\\') && bare_ok) return std::string(value);
  return quote_dotenv_value(value);
}

namespace {

// The text with every definition of `key` given the written value, or a
// new line for it at the end.
std::string with_value(std::string_view text, std::string_view key, const std::string& written) {
  TextLines lines(text);
  std::vector<TextLines::Change> changes;
  // Only the value changes: the indent, "export", the blanks around '=' and a
  // comment after the value stay as written; a value over several lines
  // becomes one line.
  for (const auto& entry : dotenv_entries(lines)) {
    if (entry.key != key) continue;
    // A comment right after a closing quote needs a blank after a bare value.
    const auto tail = entry.tail.starts_with('#') ? " " + entry.tail : entry.tail;
    changes.push_back(
        {entry.first, entry.end, lines[entry.first].substr(0, entry.value_start) + written + tail});
  }
  if (changes.empty()) {
    lines.insert(lines.size(), {std::string(key) + "=" + written});
  } else {
    lines.apply(changes);
  }
  return lines.join();
}

std::vector<EnvVariable> others(std::string_view text, std::string_view key) {
  auto variables = dotenv_variables(text);
  std::erase_if(variables, [&](const EnvVariable& v) { return v.key == key; });
  return variables;
}

}  // namespace

std::expected<std::string, EnvError> set_dotenv_variable(std::string_view text, std::string_view key,
                                                         std::string_view value) {
  // A quote in the new value can end a quoted value of another line that
  // only an escaped quote closed so far. Other forms of the value are tried
  // then: in single quotes, or bare.
  std::vector<std::string> forms = {write_dotenv_value(value)};
  if (value.find('\'') == npos) {
    std::string single = "'";
    for (const char c : value) single += c == '\\' ? std::string("\\\\") : std::string(1, c);
    forms.push_back(single + "'");
  }
  forms.emplace_back(value);
  const auto kept = others(text, key);
  for (const auto& written : forms) {
    auto out = with_value(text, key, written);
    const auto listed = dotenv_variables(out);
    const bool read_back = std::all_of(
        listed.begin(), listed.end(), [&](const EnvVariable& v) { return v.key != key || v.value == value; });
    if (read_back && others(out, key) == kept) return out;
  }
  return std::unexpected(
      EnvError::parse(fmt::format("{} cannot be written without changing other lines", key)));
}

std::expected<std::string, EnvError> remove_dotenv_lines(std::string_view text, std::string_view key) {
  TextLines lines(text);
  std::vector<TextLines::Change> changes;
  for (const auto& entry : dotenv_entries(lines)) {
    if (entry.key == key) changes.push_back({entry.first, entry.end, std::nullopt});
  }
  if (changes.empty()) return std::unexpected(EnvError::variable_not_found());
  lines.apply(changes);
  auto out = lines.join();
  // Dropping a quote can let an earlier quoted value run on further.
  if (others(out, key) != others(text, key)) {
    return std::unexpected(EnvError::parse(fmt::format("{} cannot be deleted without changing other lines", key)));
  }
  return out;
}

}  // namespace quelto_app_lib::domain::env_text
