#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "infrastructure/catalogue/folder_entries.hpp"

namespace quelto_app_lib::infrastructure::catalogue {

// Of project files and documents only this many bytes are used.
inline constexpr std::size_t kTextCap = 400'000;
// Gradle and Maven files larger than this count as empty.
inline constexpr std::size_t kBuildFileLimit = 1'000'000;

struct FileBytes {
  std::string bytes;        // at most the limit
  bool over_limit = false;  // the file holds more than the limit
};

// What to do with a file larger than the limit.
enum class BeyondLimit { Skip, ReadHead };

// Reads up to `limit` bytes of a regular file (links followed). Anything else
// (a folder, a FIFO, a device) is refused without waiting on it, so a hostile
// folder cannot hang the caller, and a file is never read past the limit.
// With Skip a file over the limit is flagged and nothing of it is read.
std::expected<FileBytes, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                            std::size_t limit, BeyondLimit beyond);

// The first 400,000 bytes of a file as text, invalid UTF-8 replaced; nothing
// when the file cannot be read.
std::optional<std::string> read_text_capped(const std::filesystem::path& path);
std::optional<std::string> read_text_capped(FolderEntries& folder, std::string_view name);

// The first of `names` in the folder that is a regular file of at most
// 1,000,000 bytes holding valid UTF-8; unreadable and non-UTF-8 files are
// passed over. A larger regular file gives the empty text and ends the search.
std::optional<std::string> read_first_file(FolderEntries& folder, std::span<const std::string_view> names);
std::optional<std::string> read_first_file(const std::string& folder,
                                           std::span<const std::string_view> names);

}  // namespace quelto_app_lib::infrastructure::catalogue
