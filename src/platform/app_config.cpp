/*
 * Renders a content policy into a header value, and checks operations and URLs against a
 * permission set.
 */
#include "platform/app_config.hpp"

namespace quelto_app_lib::platform {
namespace {

// '*' matches any run of characters; nothing else is special.
bool glob_match(std::string_view pattern, std::string_view text) {
  const auto star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == text;
  const auto prefix = pattern.substr(0, star);
  if (!text.starts_with(prefix)) return false;
  const auto rest = pattern.substr(star + 1);
  // i goes up to text.size() inclusive, so a trailing star can match nothing.
  for (std::size_t i = prefix.size(); i <= text.size(); ++i) {
    if (glob_match(rest, text.substr(i))) return true;
  }
  return false;
}

}  // namespace

std::string ContentSecurityPolicy::render(std::span<const std::string_view> script_sources) const {
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    out += ' ';
    out += sources;
    // Extra sources follow only a directive named exactly script-src; a policy without one gets
    // none.
    if (name == "script-src") {
      for (const auto source : script_sources) {
        out += ' ';
        out += source;
      }
    }
  }
  return out;
}

bool PermissionSet::allows(std::string_view operation) const {
  for (const auto& granted : operations) {
    if (granted == operation) return true;
    if (granted.ends_with(":*") &&
        operation.starts_with(std::string_view(granted).substr(0, granted.size() - 1))) {
      return true;
    }
  }
  return false;
}

bool PermissionSet::allows_url(std::string_view url) const {
  for (const auto& pattern : opener_url_scope) {
    if (glob_match(pattern, url)) return true;
  }
  return false;
}

}  // namespace quelto_app_lib::platform
