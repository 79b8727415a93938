#pragma once

#include <optional>
#include <string>
#include <string_view>

// Paths taken as the text the user gave, without touching the file system:
// repeated '/' and "." components do not count, ".." is kept as written.
namespace quelto_app_lib::domain::path_text {

// The last component when it is a plain name: "/w/app/" and "/w/app/." give
// "app"; "/", "", "." and a path ending in ".." give nothing.
std::optional<std::string_view> last_name(std::string_view path);

// The path without its last component: "/w/app" gives "/w", "app" gives "",
// "/" and "" give nothing.
std::optional<std::string> parent(std::string_view path);

// The path with repeated '/', "." components and a trailing '/' left out,
// so that two spellings of one folder compare equal: "/w//app/./" gives
// "/w/app". ".." stays, since a link before it may lead elsewhere.
std::string normal_form(std::string_view path);

}  // namespace quelto_app_lib::domain::path_text
