/*
 * Builds a project's documentation window label and shows a page in that window, but only after
 * check_local_url accepts its address.
 */
#include "infrastructure/docs/doc_window.hpp"

#include <fmt/format.h>

#include "domain/text/utf8.hpp"
#include "infrastructure/docs/local_url.hpp"

namespace quelto_app_lib::infrastructure::docs {
namespace {

bool is_ascii_alnum(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

}  // namespace

std::string doc_window_label(std::string_view kind, std::string_view project_id) {
  const std::string raw = fmt::format("{}-{}", kind == "storybook" ? "story" : "api", project_id);
  std::string label;
  // The label is built one whole code point at a time, so each multi-byte character becomes a
  // single '-': kind "storybook" with id "my app" gives "story-my-app", and any other kind with
  // "café" gives "api-caf-".
  for (std::size_t i = 0; i < raw.size();) {
    const auto cp = domain::text::code_point_at(raw, i);
    label += is_ascii_alnum(cp.value) ? raw[i] : '-';
    i += cp.length;
  }
  return label;
}

std::expected<void, std::string> show_doc_window(platform::AppHandle& app, const std::string& project_id,
                                                 const std::string& title, const std::string& url,
                                                 const std::string& kind) {
  const auto page = check_local_url(url);
  if (!page) return std::unexpected(page.error());
  // The window gets the address as the parser writes it back, not the text passed in, and always
  // the fixed width and height.
  return app.show_window(platform::WindowRequest{doc_window_label(kind, project_id), page->href(), title,
                                                 kDocWindowWidth, kDocWindowHeight});
}

}  // namespace quelto_app_lib::infrastructure::docs
