#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "domain/project.hpp"
#include "domain/scan_result.hpp"
#include "infrastructure/catalogue/folder_entries.hpp"

namespace quelto_app_lib::infrastructure::catalogue {

// The projects of a workspace folder: the modules of a Gradle build at its
// root, else its subfolders (each a Gradle build, a project or a skipped
// folder), else the folder itself as the one project. Fails with the system's
// text only when the folder cannot be listed.
std::expected<domain::ScanResult, std::string> scan_projects(const std::string& path);

// One project per usable module of the Gradle build whose settings file the
// folder holds, in settings order; empty for any other folder.
std::vector<domain::Project> detect_gradle_modules(const std::string& path);
std::vector<domain::Project> detect_gradle_modules(FolderEntries& folder);

// The project of one module folder, recognised with the root build text.
std::optional<domain::Project> module_project(const std::string& root, const std::string& module_path,
                                              const std::string& root_build_text);

}  // namespace quelto_app_lib::infrastructure::catalogue
