/*
 * Splits text into line views and trims a cut-short text back to a line end or a whole character,
 * both as views into the input with no copies.
 */
#include "domain/text/lines.hpp"

#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::text {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string_view shorten_cut_text(std::string_view head) {
  // For a 20000-byte head from is 3616: a last line feed at 10000 keeps 10001 bytes, one at 1000
  // lies too far back and only a split character is dropped.
  const std::size_t from = head.size() > kCutLineReach ? head.size() - kCutLineReach : 0;
  const std::size_t end = head.find_last_of("\r\n");
  if (end != std::string_view::npos && end >= from) return head.substr(0, end + 1);
  return head.substr(0, head.size() - incomplete_utf8_tail(head));
}

}  // namespace quelto_app_lib::domain::text
