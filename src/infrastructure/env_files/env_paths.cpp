/*
 * Maps a project-relative path to a real path inside the project and reads or writes the file
 * there. resolve_env_path rejects absolute paths and empty, "." or ".." parts. It then resolves
 * links, allowing a missing tail, and checks that the result stays under the canonical root. The
 * readers and the writer each resolve first. Reads are bounded and give nothing for a missing or
 * non-regular file; writes create the parent folders and replace the file whole.
 */
#include "infrastructure/env_files/env_paths.hpp"

#include <algorithm>
#include <cerrno>

#include "domain/text/utf8.hpp"
#include "infrastructure/catalogue/bounded_read.hpp"
#include "infrastructure/files/real_path.hpp"
#include "infrastructure/files/replace_file.hpp"

namespace quelto_app_lib::infrastructure::env_files {
namespace fs = std::filesystem;

namespace {

EnvError io_error(const std::error_code& ec) { return EnvError::io(ec.message()); }

// Splits on both '/' and '\', so an empty part catches a doubled or trailing separator, as in
// "a//b" or "a/".
bool has_bad_part(std::string_view rel) {
  std::size_t start = 0;
  while (true) {
    const auto end = rel.find_first_of("/\\", start);
    const auto part = rel.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

}  // namespace

std::expected<fs::path, EnvError> resolve_env_path(const fs::path& project, std::string_view rel) {
  if (rel.empty() || rel.front() == '/' || rel.front() == '\\' || has_bad_part(rel)) {
    return std::unexpected(EnvError::outside_project());
  }
  std::error_code ec;
  const auto root = fs::canonical(project, ec);
  if (ec) return std::unexpected(io_error(ec));
  // '\' separates parts as '/' does, as the file's classification took it;
  // joined as a plain character it would name a different file.
  std::string parts(rel);
  std::replace(parts.begin(), parts.end(), '\\', '/');
  const auto real = files::real_path_allowing_missing(root / parts);
  if (!real) return std::unexpected(io_error(real.error()));
  // The text checks cannot see links; this catches a link inside the project that points out of
  // it.
  if (!files::is_within(*real, root)) return std::unexpected(EnvError::outside_project());
  return *real;
}

std::expected<std::optional<std::string>, EnvError> read_env_bytes(const fs::path& project,
                                                                   std::string_view rel) {
  auto path = resolve_env_path(project, rel);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  if (!fs::is_regular_file(fs::status(*path, ec))) return std::nullopt;
  // Opened without waiting and read only as a regular file and within the
  // bound, so a file swapped for a FIFO or a device cannot block the caller.
  auto content =
      catalogue::read_regular_file(*path, domain::env_text::kEnvFileLimit, catalogue::BeyondLimit::Skip);
  if (!content) {
    const auto& error = content.error();
    // These errors are treated as the file being absent, the same as the status check above.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::invalid_argument ||
        error == std::errc::is_a_directory) {
      return std::nullopt;
    }
    return std::unexpected(io_error(error));
  }
  if (content->over_limit) return std::unexpected(EnvError::too_large());
  return std::move(content->bytes);
}

std::expected<std::optional<std::string>, EnvError> read_env_file(const fs::path& project,
                                                                  std::string_view rel) {
  auto bytes = read_env_bytes(project, rel);
  // Errors and the absent case pass through unchanged, and only bytes that were read are decoded.
  if (!bytes || !*bytes) return bytes;
  return domain::text::decode_utf8_lossy(**bytes);
}

std::expected<void, EnvError> write_env_file(const fs::path& project, std::string_view rel,
                                             std::string_view content) {
  auto path = resolve_env_path(project, rel);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  // The resolved path lies within the root, so the folders created are inside the project.
  fs::create_directories(path->parent_path(), ec);
  if (ec) return std::unexpected(io_error(ec));
  if (auto replaced = files::replace_file(*path, content); !replaced) {
    return std::unexpected(io_error(replaced.error()));
  }
  return {};
}

}  // namespace quelto_app_lib::infrastructure::env_files
