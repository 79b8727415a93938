#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/app_config.hpp"

namespace quelto_app_lib::platform {

struct AssetReply {
  int status = 200;
  std::string body;
  // Content-Type first, then the rest; the scheme handler sends them as they are.
  std::vector<std::pair<std::string, std::string>> headers;
};

// The embedded file for a request path such as "/media/x.woff2?v=1", with the
// fallbacks that let the page's router handle unknown paths. HTML replies
// carry the policy, with the page's inline-script hashes, when one is given.
AssetReply serve_asset(const AssetTable& table, std::string_view request_path,
                       const ContentSecurityPolicy* policy);

// The media type for a file name, by its extension.
std::string_view media_type_for(std::string_view file_name);

// The decompressed bytes of one entry.
std::optional<std::string> decompress_entry(const AssetTable& table, const AssetEntry& entry);

}  // namespace quelto_app_lib::platform
