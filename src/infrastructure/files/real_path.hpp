#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

namespace quelto_app_lib::infrastructure::files {

// The place a path leads to with every symbolic link followed, like
// realpath(3), except that a part that does not exist yet ends the walk: it
// and the parts after it are appended as they are. So a dangling link gives
// the place its target would be created at. `path` must be absolute.
std::expected<std::filesystem::path, std::error_code> real_path_allowing_missing(
    const std::filesystem::path& path);

// Whether `path` is `root` or lies below it, compared part by part (both
// absolute and normal, so "/a/bc" is not inside "/a/b").
bool is_within(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace quelto_app_lib::infrastructure::files
