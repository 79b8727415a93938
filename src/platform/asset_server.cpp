/*
 * Serves the embedded web UI from a table of Brotli-compressed entries. serve_asset strips the
 * query and fragment, percent-decodes and trims the path, and looks it up with fallbacks. It then
 * decompresses the entry and builds a reply with its media type and, for HTML, the content policy.
 * find_entry, media_type_for and decompress_entry are the steps it calls.
 */
#include "platform/asset_server.hpp"

#include <brotli/decode.h>

#include <array>

#include "domain/url/percent_encoding.hpp"

namespace quelto_app_lib::platform {
namespace {

// Linear search; the name arrives without the leading slash that the keys carry.
const AssetEntry* find_entry(const AssetTable& table, std::string_view name) {
  for (const auto& entry : table.entries) {
    // Keys carry a leading '/'.
    if (entry.path.size() == name.size() + 1 && entry.path.front() == '/' &&
        entry.path.substr(1) == name) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace

std::string_view media_type_for(std::string_view file_name) {
  // Extensions are compared after lowercasing, so "LOGO.PNG" gives image/png; unknown or missing
  // extensions fall to application/octet-stream.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
      {".scss", "text/x-scss"},
  }};
  // Only the last path segment is searched for a dot, so "a.b/readme" is not taken to have an
  // extension.
  const auto slash = file_name.rfind('/');
  const auto base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const auto dot = base.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(base.substr(dot));
    for (auto& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const auto& [suffix, type] : kTypes) {
      if (ext == suffix) return type;
    }
  }
  return "application/octet-stream";
}

std::optional<std::string> decompress_entry(const AssetTable& table, const AssetEntry& entry) {
  // The buffer is sized to raw_size up front and decoded is in/out. A failed decode, or one of a
  // different length, yields nullopt rather than a cut-off body.
  std::string out(entry.raw_size, '\0');
  std::size_t decoded = out.size();
  const auto result = BrotliDecoderDecompress(entry.size, table.blob + entry.offset, &decoded,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.raw_size) return std::nullopt;
  return out;
}

AssetReply serve_asset(const AssetTable& table, std::string_view request_path,
                       const ContentSecurityPolicy* policy) {
  // Cuts at the first '?' or '#' before decoding, so "/media/x.woff2?v=1" looks up
  // "media/x.woff2".
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  std::string name = domain::url::percent_decode(path);
  // One trailing and one leading slash are removed; "" or "/" become index.html.
  if (name.ends_with('/')) name.pop_back();
  if (name.starts_with('/')) name.erase(0, 1);
  if (name.empty()) name = "index.html";

  const AssetEntry* entry = find_entry(table, name);
  std::string served = name;
  // Fallbacks run in order: name+".html", name+"/index.html", then index.html, so unknown router
  // paths get the page. Because entry is checked first, served keeps the candidate that hit; for
  // example, "docs" with only "/docs.html" present serves docs.html.
  for (const std::string& candidate : {name + ".html", name + "/index.html", std::string("index.html")}) {
    if (entry) break;
    entry = find_entry(table, candidate);
    served = candidate;
  }

  AssetReply reply;
  // Reachable only when the table has no index.html, since that is the last fallback.
  if (!entry) {
    reply.status = 404;
    reply.body = "asset not found: " + name;
    reply.headers = {{"Content-Type", "text/plain"}};
    return reply;
  }
  auto body = decompress_entry(table, *entry);
  if (!body) {
    reply.status = 500;
    reply.body = "asset is damaged: " + served;
    reply.headers = {{"Content-Type", "text/plain"}};
    return reply;
  }
  // The type comes from the served name, so a fallback to index.html is sent as text/html.
  const auto type = media_type_for(served);
  reply.body = std::move(*body);
  reply.headers.emplace_back("Content-Type", std::string(type));
  reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
  // With a null policy, HTML goes out without a Content-Security-Policy header.
  if (type == "text/html" && policy) {
    reply.headers.emplace_back("Content-Security-Policy", policy->render(table.page_script_hashes));
  }
  return reply;
}

}  // namespace quelto_app_lib::platform
