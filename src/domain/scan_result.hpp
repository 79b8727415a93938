#pragma once

#include <string>
#include <vector>

#include "base/json.hpp"
#include "domain/project.hpp"

namespace quelto_app_lib::domain {

// A folder that was looked at and gave no project, with the reason shown to
// the user.
struct SkippedFolder {
  std::string name;
  std::string reason;
};

struct ScanResult {
  std::vector<Project> projects;
  std::vector<SkippedFolder> skipped;
  bool root_is_project = false;
};

// The reason for a folder without any project marker.
inline constexpr std::string_view kNotAProjectReason =
    "No angular.json, package.json, pom.xml, build.gradle(.kts), Cargo.toml, go.mod or "
    "pubspec.yaml";

// {"projects": [...], "skipped": [{"name", "reason"}...], "root_is_project": ..}
Json write_scan_result_json(const ScanResult& result);

// Stable sorts of both lists by the bytes of their names.
void sort_by_name(std::vector<Project>& projects);
void sort_by_name(std::vector<SkippedFolder>& skipped);

}  // namespace quelto_app_lib::domain
