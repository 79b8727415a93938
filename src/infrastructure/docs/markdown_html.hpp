#pragma once

#include <string>
#include <string_view>

namespace quelto_app_lib::infrastructure::docs {

// GitHub Flavored Markdown as HTML: CommonMark with tables, strikethrough and
// autolinks; task list items keep their boxes as text. Raw HTML and every link
// stay as written, since the page sanitises the result. No heading ids, no
// typographic quotes, no hard line breaks. Quotes and lists nested over 32
// deep give their blocks to the 32nd level; emphasis, strong and struck text
// over 8 deep, inside one of their own kind, give it their content.
std::string markdown_to_html(std::string_view markdown);

}  // namespace quelto_app_lib::infrastructure::docs
