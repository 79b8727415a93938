#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelto_app_lib::domain::url {

// An absolute address as the URL Standard's parser leaves it: every part
// already in the form it is written back in.
struct Url {
  std::string scheme;  // lower case, without ':'
  std::string username;
  std::string password;
  std::optional<std::string> host;    // absent for addresses such as "mailto:x"
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default
  // Either an opaque path ("javascript:…") or a list of segments.
  bool opaque_path = false;
  std::string opaque;
  std::vector<std::string> segments;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // The address written back as text, as a browser's `href` shows it.
  std::string href() const;
};

// Parses an absolute address (no base address) as a browser does: leading and
// trailing controls and blanks dropped, tabs and line breaks removed anywhere,
// scheme and host normalised, the default port dropped, dot segments resolved.
// The error is a short description of what is wrong.
std::expected<Url, std::string> parse_url(std::string_view input);

}  // namespace quelto_app_lib::domain::url
