#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace quelto_app_lib::infrastructure::files {

// Replaces the content of the regular file at `path` (or creates it) so that
// a reader sees either the old or the whole new content: the bytes go to a
// temporary file in the same folder, are flushed to disk and renamed over the
// file. An existing file keeps its permission bits; a new one gets
// `new_file_mode` less the file-creation mask. A read-only file is refused as a plain write would
// be. A file with further hard links is written in place instead, so that
// every name keeps seeing it. `path` should be the real path (no link as its
// last part), or the link itself would be replaced.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view content,
                                                  unsigned new_file_mode = 0666);

}  // namespace quelto_app_lib::infrastructure::files
