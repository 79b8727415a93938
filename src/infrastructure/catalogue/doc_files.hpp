#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "infrastructure/catalogue/folder_entries.hpp"

namespace quelto_app_lib::infrastructure::catalogue {

// The first of `names` (in list order) that the folder holds as a regular
// file: the exact name first, else the first listed entry whose name matches
// ignoring ASCII case. The answer is the folder joined with the name as found.
std::optional<std::filesystem::path> find_doc_file(FolderEntries& folder,
                                                   std::span<const std::string_view> names);
std::optional<std::filesystem::path> find_doc_file(const std::filesystem::path& folder,
                                                   std::span<const std::string_view> names);

// The OpenAPI or Swagger description of a project, searched in the project
// folder, then in its "docs" and "api" subfolders: its path relative to the
// project with '/' separators.
std::optional<std::string> find_openapi_file(FolderEntries& project);
std::optional<std::string> find_openapi_file(const std::filesystem::path& project);

// The candidate names of the document kinds.
inline constexpr std::string_view kReadmeNames[] = {"README.md", "README.markdown", "README.txt", "README"};
inline constexpr std::string_view kChangelogNames[] = {"CHANGELOG.md", "HISTORY.md", "CHANGES.md"};

}  // namespace quelto_app_lib::infrastructure::catalogue
