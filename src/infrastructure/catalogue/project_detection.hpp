#pragma once

#include <optional>
#include <string>

#include "domain/project.hpp"
#include "infrastructure/catalogue/folder_entries.hpp"

namespace quelto_app_lib::infrastructure::catalogue {

// Recognises one folder as a project: kind and start command from its marker
// files, documents, Storybook, Swagger UI and API port, and the git state.
// Nothing when the folder is no project, or its path or name is not UTF-8.
// `extra_build_text` is the root build file of a Gradle build, given for its
// modules only (an empty text still counts as given).
std::optional<domain::Project> detect_project(
    const std::string& path, const std::optional<std::string>& extra_build_text = std::nullopt);
// The same for a folder whose entries the caller already holds.
std::optional<domain::Project> detect_project(FolderEntries& folder, const std::string* extra_build_text);

// "pnpm", "yarn" or "npm", by the lock file the folder holds.
std::string package_manager(FolderEntries& folder);

}  // namespace quelto_app_lib::infrastructure::catalogue
