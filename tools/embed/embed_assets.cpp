// Build step: compresses the web build's files with Brotli and writes them as
// one blob with an index table, plus the SHA-256 sources of the page's inline
// scripts for the content security policy. Fails when the page holds inline
// code beyond the scripts it is allowed to have.
//
// usage: embed_assets <dist folder> <output folder> <expected inline scripts>
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return std::move(buffer).str();
}

// Writes only when the content changed, so the build does not redo work.
void write_if_changed(const fs::path& path, const std::string& content) {
  std::error_code ec;
  if (fs::exists(path, ec) && read_file(path) == content) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) {
    std::cerr << "embed_assets: cannot write " << path << "\n";
    std::exit(1);
  }
}

std::string brotli(const std::string& raw) {
  std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 1024, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             raw.size(), reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    std::cerr << "embed_assets: compression failed\n";
    std::exit(1);
  }
  out.resize(size);
  return out;
}

std::string sha256_source(const std::string& text) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()),
                    static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* b64 = g_base64_encode(digest, length);
  std::string out = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return out;
}

// The bodies of the page's inline scripts, in document order.
std::vector<std::string> inline_scripts(const std::string& html, std::vector<std::string>& problems) {
  std::vector<std::string> scripts;
  static const std::regex script_re(R"(<script\b([^>]*)>([\s\S]*?)</script\s*>)", std::regex::icase);
  for (auto it = std::sregex_iterator(html.begin(), html.end(), script_re); it != std::sregex_iterator(); ++it) {
    const std::string attributes = (*it)[1];
    if (std::regex_search(attributes, std::regex(R"(\bsrc\s*=)", std::regex::icase))) continue;
    scripts.push_back((*it)[2]);
  }
  static const std::regex handler_re(R"(<[^>]*\son[a-z]+\s*=)", std::regex::icase);
  if (std::regex_search(html, handler_re)) problems.push_back("an inline event handler attribute");
  static const std::regex js_url_re(R"(=\s*["']?\s*javascript:)", std::regex::icase);
  if (std::regex_search(html, js_url_re)) problems.push_back("a javascript: address");
  return scripts;
}

std::string escape_c(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: embed_assets <dist folder> <output folder> <expected inline scripts>\n";
    return 2;
  }
  const fs::path dist = argv[1];
  const fs::path out_dir = argv[2];
  const auto expected_scripts = static_cast<std::size_t>(std::stoul(argv[3]));
  fs::create_directories(out_dir);

  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (std::find(files.begin(), files.end(), dist / "index.html") == files.end()) {
    std::cerr << "embed_assets: " << dist / "index.html" << " is missing\n";
    return 1;
  }

  std::string blob;
  std::ostringstream table;
  for (const auto& file : files) {
    const std::string raw = read_file(file);
    const std::string packed = brotli(raw);
    const std::string key = "/" + fs::relative(file, dist).generic_string();
    table << "    {\"" << escape_c(key) << "\", " << blob.size() << "u, " << packed.size() << "u, "
          << raw.size() << "u},\n";
    blob += packed;
    // Keep each stream aligned; padding bytes are never read.
    while (blob.size() % 16) blob.push_back('\0');
  }

  std::vector<std::string> problems;
  const auto scripts = inline_scripts(read_file(dist / "index.html"), problems);
  if (scripts.size() != expected_scripts) {
    problems.push_back(std::to_string(scripts.size()) + " inline scripts where " +
                       std::to_string(expected_scripts) + " are allowed");
  }
  for (const auto& other : files) {
    if (other.extension() == ".html" && other != dist / "index.html") {
      std::vector<std::string> more;
      if (!inline_scripts(read_file(other), more).empty() || !more.empty()) {
        problems.push_back("inline code in " + other.filename().string());
      }
    }
  }
  if (!problems.empty()) {
    for (const auto& p : problems) std::cerr << "embed_assets: the page holds " << p << "\n";
    return 1;
  }
  std::ostringstream hashes;
  for (const auto& script : scripts) hashes << "    \"" << sha256_source(script) << "\",\n";

  write_if_changed(out_dir / "embedded_assets.bin", blob);
  std::ostringstream cpp;
  cpp << "// Generated by embed_assets; do not edit.\n"
      << "#include \"generated/embedded_assets.hpp\"\n\n"
      << "__asm__(\".section .rodata\\n.balign 16\\n.global quelto_embedded_blob\\n"
      << "quelto_embedded_blob:\\n.incbin \\\"" << escape_c(fs::absolute(out_dir / "embedded_assets.bin").string())
      << "\\\"\\n.byte 0\\n.previous\\n\");\n"
      << "extern \"C\" const unsigned char quelto_embedded_blob[];\n\n"
      << "namespace quelto_app_lib::generated {\nnamespace {\n"
      << "constexpr platform::AssetEntry kEntries[] = {\n" << table.str() << "};\n"
      << "constexpr std::string_view kPageScriptHashes[] = {\n" << hashes.str() << "    \"\"};\n"
      << "}  // namespace\n\n"
      << "platform::AssetTable embedded_asset_table() {\n"
      << "  return {kEntries, quelto_embedded_blob, std::span(kPageScriptHashes).first("
      << scripts.size() << ")};\n}\n\n"
      << "}  // namespace quelto_app_lib::generated\n";
  write_if_changed(out_dir / "embedded_assets.cpp", cpp.str());
  return 0;
}
