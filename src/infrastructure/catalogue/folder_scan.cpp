/*
 * Builds the project catalogue of a folder. scan_projects first treats the folder as a Gradle
 * build and, if its settings name modules that detect as projects, returns only those. Otherwise
 * each direct subfolder is tried as a Gradle build and then as a single project, and the root
 * itself is tried only when no subfolder is one. Every folder is wrapped in one FolderEntries, so
 * its listing is read once for all detection questions.
 */
#include "infrastructure/catalogue/folder_scan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "domain/gradle_settings.hpp"
#include "domain/text/utf8.hpp"
#include "infrastructure/catalogue/bounded_read.hpp"
#include "infrastructure/catalogue/project_detection.hpp"

namespace quelto_app_lib::infrastructure::catalogue {
namespace {

using domain::Project;
using domain::ScanResult;

// Kotlin script names come first, so they win when both exist.
constexpr std::string_view kSettingsFiles[] = {"settings.gradle.kts", "settings.gradle"};
constexpr std::string_view kRootBuildFiles[] = {"build.gradle.kts", "build.gradle"};

// Build output and dependency folders that never hold projects of their own.
constexpr std::array<std::string_view, 6> kPassedOver = {"node_modules", "target", "dist",
                                                         "build",        "vendor", "out"};

bool passed_over(std::string_view name) {
  // Matching is exact and case-sensitive; any dot-prefixed name, such as ".git", is passed over.
  return name.starts_with('.') ||
         std::find(kPassedOver.begin(), kPassedOver.end(), name) != kPassedOver.end();
}

std::string join_text(const std::string& folder, std::string_view name) {
  return (std::filesystem::path(folder) / std::filesystem::path(name)).string();
}

}  // namespace

std::optional<Project> module_project(const std::string& root, const std::string& module_path,
                                      const std::string& root_build_text) {
  const std::string folder = join_text(root, module_path);
  // stat follows links; a module whose folder is missing or not a folder gives nothing and is
  // dropped by the caller.
  if (entry_kind(folder) != EntryKind::Directory) return std::nullopt;
  auto project = detect_project(folder, root_build_text);
  if (!project) return std::nullopt;
  // For a module path "libs/core" the id becomes "libs-core" while the name keeps "libs/core".
  project->id = module_path;
  std::replace(project->id.begin(), project->id.end(), '/', '-');
  project->name = module_path;
  return project;
}

std::vector<Project> detect_gradle_modules(FolderEntries& folder) {
  const auto settings = read_first_file(folder, kSettingsFiles);
  if (!settings) return {};
  const auto module_paths = domain::gradle_settings::module_paths(*settings);
  if (module_paths.empty()) return {};
  // A missing or unreadable root build file gives the empty text rather than stopping detection.
  const std::string root_build = read_first_file(folder, kRootBuildFiles).value_or(std::string());
  std::vector<Project> projects;
  for (const auto& module_path : module_paths) {
    if (auto project = module_project(folder.folder(), module_path, root_build)) {
      projects.push_back(std::move(*project));
    }
  }
  return projects;
}

std::vector<Project> detect_gradle_modules(const std::string& path) {
  FolderEntries folder(path);
  return detect_gradle_modules(folder);
}

std::expected<ScanResult, std::string> scan_projects(const std::string& path) {
  ScanResult result;
  FolderEntries root(path);
  if (auto modules = detect_gradle_modules(root); !modules.empty()) {
    result.projects = std::move(modules);
    domain::sort_by_name(result.projects);
    return result;
  }

  auto* entries = root.listing();
  if (!entries) return std::unexpected(root.listing_error().message());
  for (auto& entry : *entries) {
    // The decoded name is used for filtering and display; the path below is joined from the raw
    // bytes, so it names the real folder.
    const std::string shown = domain::text::decode_utf8_lossy(entry.name);
    if (passed_over(shown)) continue;
    // Links are followed: a link to a folder is scanned like a folder.
    if (root.kind_of(entry) != EntryKind::Directory) continue;
    FolderEntries folder(join_text(path, entry.name));
    if (auto modules = detect_gradle_modules(folder); !modules.empty()) {
      for (auto& module : modules) {
        // Example: in subfolder "app", a module with id "core" and name "core" becomes id
        // "app-core" and name "app/core".
        module.id = fmt::format("{}-{}", shown, module.id);
        module.name = fmt::format("{}/{}", shown, module.name);
        result.projects.push_back(std::move(module));
      }
    } else if (auto project = detect_project(folder, nullptr)) {
      result.projects.push_back(std::move(*project));
    } else {
      result.skipped.push_back({shown, std::string(domain::kNotAProjectReason)});
    }
  }

  if (result.projects.empty()) {
    // root keeps its listing cached, so this detection asks the same FolderEntries. A root project
    // replaces the skipped list rather than being reported beside it.
    if (auto project = detect_project(root, nullptr)) {
      result.projects.push_back(std::move(*project));
      result.skipped.clear();
      result.root_is_project = true;
      return result;
    }
  }
  domain::sort_by_name(result.projects);
  domain::sort_by_name(result.skipped);
  return result;
}

}  // namespace quelto_app_lib::infrastructure::catalogue
