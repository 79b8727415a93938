#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "domain/env_text/env_file.hpp"

// Where an environment file of a project lies on disk, and reading and
// writing it without ever leaving the project folder.
namespace quelto_app_lib::infrastructure::env_files {

using domain::env_text::EnvError;

// The real place of `rel` inside `project`, every link followed, also for a
// file or folders that do not exist yet. OutsideProject when `rel` is
// absolute, has an empty, "." or ".." part, or leads out of the project
// (through a link to a file, a dangling link or a linked folder).
std::expected<std::filesystem::path, EnvError> resolve_env_path(const std::filesystem::path& project,
                                                                std::string_view rel);

// The file's bytes as stored; none when it is not a regular file; TooLarge
// beyond kEnvFileLimit.
std::expected<std::optional<std::string>, EnvError> read_env_bytes(const std::filesystem::path& project,
                                                                   std::string_view rel);

// The file's text, invalid UTF-8 replaced; none when it is not a regular file.
std::expected<std::optional<std::string>, EnvError> read_env_file(const std::filesystem::path& project,
                                                                  std::string_view rel);

// Replaces the file's content atomically, creating missing folders (inside
// the project) first. A link stays a link; its target gets the content.
std::expected<void, EnvError> write_env_file(const std::filesystem::path& project, std::string_view rel,
                                             std::string_view content);

}  // namespace quelto_app_lib::infrastructure::env_files
