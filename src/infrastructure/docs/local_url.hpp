#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "domain/url/url.hpp"

namespace quelto_app_lib::infrastructure::docs {

inline constexpr std::string_view kOnlyLocalUrl = "Only a local http URL can be opened";

// Accepts an http or https address whose host, as a browser reads it, is
// localhost or 127.0.0.1 (any port, path, query or credentials). The error is
// the parser's text, or kOnlyLocalUrl for any other address.
std::expected<domain::url::Url, std::string> check_local_url(std::string_view text);

// The first local address in one line of program output, written back as the
// parser writes it. Terminal colour and link sequences are read past, so a
// coloured banner yields the address the user sees.
std::optional<std::string> find_local_url(std::string_view line);

}  // namespace quelto_app_lib::infrastructure::docs
