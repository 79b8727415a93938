#pragma once

#include <string>
#include <string_view>

namespace quelto_app_lib::infrastructure::docs {

// GitHub Flavored Markdown as HTML: CommonMark with tables, strikethrough,
// autolinks and task lists; raw HTML and every link kept as written, since
// the page sanitises the result. No heading ids, no typographic quotes, no
// hard line breaks.
std::string markdown_to_html(std::string_view markdown);

}  // namespace quelto_app_lib::infrastructure::docs
