#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Scalars of a YAML text read as YAML reads them, and values written so that
// YAML reads them back unchanged.
namespace quelto_app_lib::domain::env_text {

// Lines of a text; views into it.
using YamlLines = std::vector<std::string_view>;

// YAML trims spaces and tabs only.
std::string_view trim_yaml_blanks(std::string_view text);

// The number of spaces a line starts with (a tab ends the count).
std::size_t yaml_indent(std::string_view line);

// "---" or "..." at the start of a line, alone or followed by a blank.
bool is_document_start(std::string_view line);
bool is_document_end(std::string_view line);

// Whether `text`, what follows a value on its line, is blanks and at most a
// comment.
bool is_comment_or_blank(std::string_view text);

// Where a comment starts in a plain scalar's text: at a '#' after a blank.
std::size_t plain_comment(std::string_view text);

// The value of a quoted scalar whose inside (between the quotes, '\n' between
// its lines) is `raw`.
std::string read_quoted(std::string_view raw, char quote);

// Where the quote that opens at column `column` of line `n` closes: (line,
// column), or none when it never does.
std::optional<std::pair<std::size_t, std::size_t>> find_closing_quote(const YamlLines& lines, std::size_t n,
                                                                      std::size_t column);

// The length of a block scalar header ("|", ">-", "|2+"), when `rest` is one
// with nothing but a comment after it.
std::optional<std::size_t> block_header(std::string_view rest);

struct BlockScalar {
  std::string value;
  // One past its last line of text (the header's line + 1 when it has none).
  std::size_t end_line = 0;
  // One past the last line that belongs to it: a kept block also owns the
  // empty lines after its text, each a line feed of its value.
  std::size_t extent_end = 0;
  // The line that ended it: what follows there would be read into it.
  std::size_t stop = 0;
};

// The block scalar whose `header` stands on line `at`, under a key (or a
// list dash) at column `parent_indent`. `last_line_open`: the text's last
// line has no line feed, so it adds none to the value.
BlockScalar read_block(const YamlLines& lines, std::size_t at, std::string_view header,
                       std::size_t parent_indent, bool last_line_open);

// The header with strip chomping ("|+" and "|" become "|-"): the value of a
// block that ended the text without a line feed keeps its last line's
// missing break once a line follows it.
std::string strip_chomping(std::string_view header);

// The value as written after "key: ": double-quoted whenever YAML would read
// the bare text as another type or as syntax, with the characters YAML holds
// only escaped written as escapes.
std::string quote_yaml_value(std::string_view value);

}  // namespace quelto_app_lib::domain::env_text
