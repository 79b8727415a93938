/*
 * Reads two system texts: the display name from os-release contents and the version from `bash
 * --version` output. Each looks at whole lines and returns nothing when its key or marker is
 * missing.
 */
#include "domain/system_text.hpp"

#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::system_text {

std::optional<std::string> pretty_name(std::string_view os_release) {
  constexpr std::string_view key = "PRETTY_NAME=";
  while (true) {
    const auto nl = os_release.find('\n');
    std::string_view line = os_release.substr(0, nl);
    // Only a line ended by '\n' loses a trailing '\r'.
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(key)) {
      line.remove_prefix(key.size());
      while (line.starts_with('"')) line.remove_prefix(1);
      while (line.ends_with('"')) line.remove_suffix(1);
      return std::string(line);
    }
    if (nl == std::string_view::npos) return std::nullopt;
    os_release.remove_prefix(nl + 1);
  }
}

std::optional<std::string> bash_version(std::string_view output) {
  const auto nl = output.find('\n');
  std::string_view line = output.substr(0, nl);
  if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
  line = text::trim_white_space(line);
  if (line.empty()) return std::nullopt;
  constexpr std::string_view marker = "version ";
  const auto at = line.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + marker.size());
  rest = rest.substr(0, rest.find(marker));
  // "GNU bash, version 5.2.15(1)-release (x86_64)" gives "5.2.15": the text after "version " is
  // cut at the first space or '('.
  return std::string(rest.substr(0, rest.find_first_of(" (")));
}

}  // namespace quelto_app_lib::domain::system_text
