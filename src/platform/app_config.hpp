#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelto_app_lib::platform {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string description;
  std::string authors;
};

struct WindowConfig {
  std::string label;
  std::string url;  // a path of the embedded files
  std::string title;
  int width = 0;
  int height = 0;
  bool centered = true;
  bool intercept_dropped_files = false;
};

// Directives in a fixed order, each with its space-separated sources.
struct ContentSecurityPolicy {
  std::vector<std::pair<std::string, std::string>> directives;

  // The header value; `script_sources` are appended to script-src.
  std::string render(std::span<const std::string_view> script_sources = {}) const;
};

struct DevelopmentSettings {
  std::string dev_url;
  std::string frontend_dist;
  std::vector<std::string> icons;
};

// The built-in operations a window may use, e.g. "store:set"; an entry ending
// in ":*" grants every operation of that service.
struct PermissionSet {
  std::string window_label;
  std::vector<std::string> operations;
  std::vector<std::string> opener_url_scope;  // glob patterns such as "https://*"

  bool allows(std::string_view operation) const;
  bool allows_url(std::string_view url) const;
};

// One embedded file: its path key and where its Brotli stream lies in the blob.
struct AssetEntry {
  std::string_view path;
  std::size_t offset;
  std::size_t size;
  std::size_t raw_size;
};

struct AssetTable {
  std::span<const AssetEntry> entries;
  const unsigned char* blob = nullptr;
  // SHA-256 sources ("'sha256-…'") of the inline scripts of the page.
  std::span<const std::string_view> page_script_hashes;
};

struct AppConfig {
  Identity identity;
  WindowConfig main_window;
  ContentSecurityPolicy policy;
  ContentSecurityPolicy development_policy;
  DevelopmentSettings development;
  std::vector<PermissionSet> permissions;
  AssetTable assets;
};

}  // namespace quelto_app_lib::platform
