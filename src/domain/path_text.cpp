/*
 * Splits a path text at '/' into components and rebuilds it with `joined`. Empty components and
 * "." are dropped, except a "." at the very start of a relative path. `last_name`, `parent` and
 * `normal_form` all go through this one pair, so they agree on what a component is.
 */
#include "domain/path_text.hpp"

#include <vector>

namespace quelto_app_lib::domain::path_text {
namespace {

struct Components {
  bool rooted = false;
  std::vector<std::string_view> parts;  // a leading "." is kept, later ones dropped
};

Components components(std::string_view path) {
  Components out;
  out.rooted = path.starts_with('/');
  std::size_t start = 0;
  // `<=` lets the piece after the last '/' be read; for "/w//app/." the parts are "w" and "app",
  // with `rooted` set.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const auto part = path.substr(start, end - start);
    // "./a" keeps ".", "a", while "a/./b" gives "a", "b"; a lone "." keeps ".", which `last_name`
    // then refuses.
    const bool leading = !out.rooted && out.parts.empty() && start == 0;
    if (!part.empty() && (part != "." || leading)) out.parts.push_back(part);
    start = end + 1;
  }
  return out;
}

std::string joined(const Components& c) {
  std::string out = c.rooted ? "/" : "";
  for (std::size_t i = 0; i < c.parts.size(); ++i) {
    if (i > 0) out += '/';
    out += c.parts[i];
  }
  return out;
}

}  // namespace

std::optional<std::string_view> last_name(std::string_view path) {
  const auto c = components(path);
  if (c.parts.empty()) return std::nullopt;
  const auto last = c.parts.back();
  if (last == "." || last == "..") return std::nullopt;
  return last;
}

std::optional<std::string> parent(std::string_view path) {
  auto c = components(path);
  if (c.parts.empty()) return std::nullopt;
  // Dropping the last part of "./a" leaves ".", and of "." leaves "".
  c.parts.pop_back();
  return joined(c);
}

std::string normal_form(std::string_view path) { return joined(components(path)); }

}  // namespace quelto_app_lib::domain::path_text
