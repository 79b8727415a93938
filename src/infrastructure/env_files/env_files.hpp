#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "domain/env_text/env_file.hpp"
#include "domain/env_text/project_type.hpp"

// The environment files of one project: finding, reading and changing them.
namespace quelto_app_lib::infrastructure::env_files {

using domain::env_text::EnvError;
using domain::env_text::EnvFile;
using domain::env_text::ProjectType;

// The project-relative paths that may hold environment files for the kind,
// in no particular order (regular files only, links followed).
std::vector<std::string> env_candidates(const std::filesystem::path& root, ProjectType kind);

// One file's record; a file that vanished is listed without variables.
std::expected<EnvFile, EnvError> load_env_file(const std::filesystem::path& project, ProjectType kind,
                                               std::string_view rel);

// Every environment file of the project in byte order of its path; the first
// file that cannot be read fails the whole listing.
std::expected<std::vector<EnvFile>, EnvError> list_env_files(const std::filesystem::path& project,
                                                             ProjectType kind);

// Sets `key` to `value` in the file (created with its folders when missing)
// and gives the record of the text written.
std::expected<EnvFile, EnvError> save_env_variable(const std::filesystem::path& project, ProjectType kind,
                                                   std::string_view file, std::string_view key,
                                                   std::string_view value);

std::expected<EnvFile, EnvError> delete_env_variable(const std::filesystem::path& project, ProjectType kind,
                                                     std::string_view file, std::string_view key);

}  // namespace quelto_app_lib::infrastructure::env_files
