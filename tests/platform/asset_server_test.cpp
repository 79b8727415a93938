/*
 * Tests serve_asset, which answers a request path from an AssetTable of Brotli-compressed files
 * stored back to back in one blob, along with media_type_for and decompress_entry. Fixture builds
 * such a table in memory with a single policy hash. The tests cover query and fragment stripping,
 * percent decoding, folder and .html fallbacks, the index page for unknown paths, nosniff, and a
 * Content-Security-Policy header on HTML replies only. The last test checks the real page:
 * script-src must list exactly its inline scripts' hashes, and every entry must decompress.
 */
#include "platform/asset_server.hpp"

#include <brotli/encode.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <regex>

#include "lib/app_context.hpp"

namespace {

namespace platform = quelto_app_lib::platform;

// A small table made the way the build makes the real one.
class Fixture {
 public:
  explicit Fixture(std::vector<std::pair<std::string, std::string>> files) {
    for (auto& [path, raw] : files) {
      // The buffer is sized from the encoder's worst case plus slack. size goes in as the capacity
      // and comes back as the compressed length.
      std::string packed(BrotliEncoderMaxCompressedSize(raw.size()) + 64, '\0');
      std::size_t size = packed.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                            reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                            reinterpret_cast<std::uint8_t*>(packed.data()));
      m_paths.push_back(path);
      // The path is left empty here. The entry records the offset where this file starts in the
      // blob, its compressed length and its raw length.
      m_entries.push_back({{}, m_blob.size(), size, raw.size()});
      m_blob.append(packed.data(), size);
    }
    // Paths are set only after every push, so no reference into m_paths is taken while the vector
    // can still reallocate.
    for (std::size_t i = 0; i < m_entries.size(); ++i) m_entries[i].path = m_paths[i];
    // The table points into this object's vectors and blob, so it is only usable while the Fixture
    // lives.
    m_table = {m_entries, reinterpret_cast<const unsigned char*>(m_blob.data()), m_hashes};
  }
  const platform::AssetTable& table() const { return m_table; }

 private:
  std::vector<std::string> m_paths;
  std::vector<platform::AssetEntry> m_entries;
  std::string m_blob;
  // This hash is appended to script-src in HTML replies.
  std::vector<std::string_view> m_hashes{"'sha256-AAA='"};
  platform::AssetTable m_table;
};

// Returns the first header with that exact name, or "" when it is absent.
std::string header(const platform::AssetReply& reply, std::string_view name) {
  for (const auto& [key, value] : reply.headers) {
    if (key == name) return value;
  }
  return "";
}

TEST(AssetServer, PathsAndFallbacks) {
  const Fixture fixture({{"/index.html", "<html>page</html>"},
                         {"/docs.html", "<html>docs</html>"},
                         {"/guide/index.html", "<html>guide</html>"},
                         {"/media/devicons-QTSQAYHE.woff2", "font"},
                         {"/media/a b.css", "spaced"},
                         {"/main-ABC.js", "js"}});
  platform::ContentSecurityPolicy policy{{{"default-src", "'self'"}, {"script-src", "'self'"}}};
  struct Case {
    const char* request;
    const char* body;
    const char* type;
  };
  // "/", "", /dashboard and unknown paths such as /nothing/here.js fall back to index.html. /docs
  // finds docs.html, and /guide with or without a slash finds guide/index.html. Query strings and
  // fragments are cut before lookup, and %20 is decoded to a space.
  const Case cases[] = {
      {"/", "<html>page</html>", "text/html"},
      {"", "<html>page</html>", "text/html"},
      {"/dashboard", "<html>page</html>", "text/html"},
      {"/dashboard/", "<html>page</html>", "text/html"},
      {"/nothing/here.js", "<html>page</html>", "text/html"},
      {"/docs", "<html>docs</html>", "text/html"},
      {"/guide", "<html>guide</html>", "text/html"},
      {"/guide/", "<html>guide</html>", "text/html"},
      {"/media/devicons-QTSQAYHE.woff2?mo6anee5", "font", "font/woff2"},
      {"/media/a%20b.css", "spaced", "text/css"},
      {"/main-ABC.js#frag", "js", "text/javascript"},
      {"/index.html?x=1", "<html>page</html>", "text/html"},
  };
  for (const auto& c : cases) {
    const auto reply = platform::serve_asset(fixture.table(), c.request, &policy);
    EXPECT_EQ(reply.status, 200) << c.request;
    EXPECT_EQ(reply.body, c.body) << c.request;
    EXPECT_EQ(header(reply, "Content-Type"), c.type) << c.request;
    EXPECT_EQ(header(reply, "X-Content-Type-Options"), "nosniff");
    const bool html = std::string_view(c.type) == "text/html";
    // Only HTML replies carry the policy, and the table's hash is added to script-src alone.
    EXPECT_EQ(header(reply, "Content-Security-Policy"),
              html ? "default-src 'self'; script-src 'self' 'sha256-AAA='" : "")
        << c.request;
  }
}

TEST(AssetServer, WithoutTheIndexUnknownPathsAreNotFound) {
  const Fixture fixture(std::vector<std::pair<std::string, std::string>>{{"/a.js", "x"}});
  // Without /index.html there is no fallback, so an unknown path gets 404; a null policy is
  // accepted.
  EXPECT_EQ(platform::serve_asset(fixture.table(), "/b", nullptr).status, 404);
}

TEST(AssetServer, MediaTypesByExtension) {
  // Extensions match regardless of case, as with PNG. A dot in a folder name is not an extension.
  // No extension or an unknown one gives application/octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"a.html", "text/html"},   {"a.css", "text/css"},       {"a.mjs", "text/javascript"},
      {"a.woff", "font/woff"},   {"a.ttf", "font/ttf"},       {"a.svg", "image/svg+xml"},
      {"a.PNG", "image/png"},    {"a.json", "application/json"}, {"noext", "application/octet-stream"},
      {"dir.v1/file", "application/octet-stream"}, {"assets/styles/_base.scss", "text/x-scss"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(platform::media_type_for(name), type) << name;
}

// Builds the CSP source form 'sha256-' plus the base64 SHA-256 digest plus a closing quote,
// freeing the GLib checksum and base64 buffer.
std::string sha256_source(const std::string& text) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* b64 = g_base64_encode(digest, length);
  std::string out = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return out;
}

TEST(EmbeddedPage, PolicyCarriesTheHashesOfExactlyThePagesInlineScripts) {
  const auto context = quelto_app_lib::build_app_context();
  // /dashboard is not a file, so this serves the index page along with its policy.
  const auto reply = platform::serve_asset(context.assets, "/dashboard", &context.policy);
  ASSERT_EQ(reply.status, 200);
  const std::string policy = header(reply, "Content-Security-Policy");
  // Captures the attributes and the body of each script element. The lazy body keeps adjacent
  // scripts apart.
  static const std::regex script_re(R"(<script\b([^>]*)>([\s\S]*?)</script>)");
  std::vector<std::string> inline_hashes;
  for (auto it = std::sregex_iterator(reply.body.begin(), reply.body.end(), script_re); it != std::sregex_iterator();
       ++it) {
    // Scripts without src= are inline, and their exact text is what the policy must hash.
    if (std::string((*it)[1]).find("src=") == std::string::npos) inline_hashes.push_back(sha256_source((*it)[2]));
  }
  ASSERT_EQ(inline_hashes.size(), 2u);
  std::smatch script_src;
  ASSERT_TRUE(std::regex_search(policy, script_src, std::regex("script-src ([^;]*)")));
  // script-src must be 'self' followed by the two hashes in page order, with nothing else.
  EXPECT_EQ(script_src[1].str(), "'self' " + inline_hashes[0] + " " + inline_hashes[1]);
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline';"), std::string::npos);
  EXPECT_NE(policy.find("connect-src ipc: http://ipc.localhost;"), std::string::npos);
  EXPECT_NE(policy.find("frame-src http://localhost:* http://127.0.0.1:*;"), std::string::npos);
  // Every embedded file decompresses to its recorded size.
  for (const auto& entry : context.assets.entries) {
    EXPECT_TRUE(platform::decompress_entry(context.assets, entry).has_value()) << entry.path;
  }
}

}  // namespace
