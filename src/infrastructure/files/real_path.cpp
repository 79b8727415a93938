/*
 * Walks an absolute path one part at a time against the disk, putting each symbolic link's target
 * back at the front of the queue of parts still to visit. The result is where the path really
 * leads, even when its tail does not exist yet. is_within then compares two such results part by
 * part.
 */
#include "infrastructure/files/real_path.hpp"

#include <deque>

namespace quelto_app_lib::infrastructure::files {
namespace fs = std::filesystem;

namespace {

// The kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

}  // namespace

std::expected<fs::path, std::error_code> real_path_allowing_missing(const fs::path& path) {
  const fs::path relative_start = path.relative_path();
  std::deque<fs::path> parts(relative_start.begin(), relative_start.end());
  fs::path result = "/";
  int links = 0;
  while (!parts.empty()) {
    const fs::path part = std::move(parts.front());
    parts.pop_front();
    if (part.empty() || part == ".") continue;
    // ".." takes the parent of the resolved result, not of the text, so "/a/link/.." ends in the
    // folder holding the link's target.
    if (part == "..") {
      result = result.parent_path();
      continue;
    }
    fs::path next = result / part;
    std::error_code ec;
    const auto status = fs::symlink_status(next, ec);
    // This is checked before `ec`, since a missing part also sets it. The rest is joined
    // unresolved and folded only by text, so "/a/missing/../b" gives "/a/b".
    if (status.type() == fs::file_type::not_found) {
      for (const auto& rest : parts) next /= rest;
      return next.lexically_normal();
    }
    if (ec) return std::unexpected(ec);
    if (fs::is_symlink(status)) {
      if (++links > kMaxLinks) {
        return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
      }
      const auto target = fs::read_symlink(next, ec);
      if (ec) return std::unexpected(ec);
      // A relative target resolves against the link's own folder, which `result` still is because
      // `next` was never assigned to it.
      if (target.is_absolute()) result = "/";
      const fs::path relative = target.relative_path();
      parts.insert(parts.begin(), relative.begin(), relative.end());
      continue;
    }
    result = std::move(next);
  }
  return result;
}

bool is_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    // A trailing separator gives an empty last part, which matches anything.
    if (r->empty() && std::next(r) == root.end()) return true;
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace quelto_app_lib::infrastructure::files
