/*
 * Scans a Gradle settings text line by line for include statements and collects every quoted
 * string on them and on the lines an open list continues on. Each name is then turned into a
 * relative '/'-separated path. Empty names, names that leave the build's folder, and repeats are
 * dropped, and first-seen order is kept.
 */
#include "domain/gradle_settings.hpp"

#include <algorithm>

#include "domain/text/lines.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::gradle_settings {
namespace {

std::string_view without_comment(std::string_view line) {
  const auto comment = line.find("//");
  return text::trim_white_space(comment == std::string_view::npos ? line : line.substr(0, comment));
}

bool opens_include(std::string_view line) {
  // includeBuild and includeFlat also start with "include" and must be excluded by name.
  return line.starts_with("include") && !line.starts_with("includeBuild") && !line.starts_with("includeFlat");
}

// Every text between a quote and the next same quote (or the end of the line).
void collect_quoted(std::string_view line, std::vector<std::string_view>& out) {
  std::size_t i = 0;
  while (i < line.size()) {
    const char quote = line[i];
    if (quote != '\'' && quote != '"') {
      ++i;
      continue;
    }
    const auto close = line.find(quote, i + 1);
    if (close == std::string_view::npos) {
      out.push_back(line.substr(i + 1));
      return;
    }
    out.push_back(line.substr(i + 1, close - i - 1));
    i = close + 1;
  }
}

// Whether the include list goes on after this line.
bool continues(std::string_view line) {
  // An unbalanced '(' keeps the list open until a line ends with ')'; e.g. "include(" continues,
  // "include('a')" does not, and "include 'a'," continues through its trailing comma.
  const auto opens = std::count(line.begin(), line.end(), '(');
  const auto closes = std::count(line.begin(), line.end(), ')');
  if (opens > closes) return !line.ends_with(')');
  return line.ends_with(',');
}

}  // namespace

std::vector<std::string> module_paths(std::string_view settings) {
  std::vector<std::string_view> names;
  bool open_list = false;
  for (const auto raw : text::split_lines(settings)) {
    const auto line = without_comment(raw);
    if (line.empty()) continue;
    if (!open_list && !opens_include(line)) continue;
    collect_quoted(line, names);
    open_list = continues(line);
  }

  std::vector<std::string> paths;
  for (auto name : names) {
    while (name.starts_with(':')) name.remove_prefix(1);
    if (name.empty()) continue;
    // Leading colons were stripped above, so ":app:core" becomes "app/core" after the replace.
    std::string path(name);
    std::replace(path.begin(), path.end(), ':', '/');
    // A module outside the build's folder is no module of it.
    if (path.find("..") != std::string::npos || path.starts_with('/')) continue;
    // A linear search keeps only the first occurrence, in its original position.
    if (std::find(paths.begin(), paths.end(), path) != paths.end()) continue;
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace quelto_app_lib::domain::gradle_settings
