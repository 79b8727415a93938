/*
 * Finds documentation files in a project folder from a list of candidate names, tolerating
 * differences in ASCII case. find_doc_name matches against one FolderEntries, whose listing is
 * built once and shared by every name tried. The public functions turn its answer into a full path
 * or, for OpenAPI files, into a path relative to the project.
 */
#include "infrastructure/catalogue/doc_files.hpp"

#include <algorithm>

#include "domain/text/lower_case.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::infrastructure::catalogue {
namespace {

// The order sets precedence: OpenAPI names before Swagger, YAML before JSON.
constexpr std::string_view kOpenApiNames[] = {"openapi.yaml", "openapi.yml", "openapi.json",
                                              "swagger.yaml", "swagger.yml", "swagger.json"};

// The name of the matching entry as found in the folder.
std::optional<std::string> find_doc_name(FolderEntries& folder, std::span<const std::string_view> names) {
  for (const auto name : names) {
    if (folder.is_regular_file(name)) return std::string(name);
    auto* entries = folder.listing();
    if (!entries) continue;
    // Each candidate is tried in full before the next, so a "readme.md" matched by case wins over
    // an exact "README.txt" later in the list.
    for (auto& entry : *entries) {
      if (!domain::text::equals_ascii_case_insensitive(entry.name, name)) continue;
      if (!domain::text::is_valid_utf8(entry.name)) continue;
      if (folder.kind_of(entry) == EntryKind::Regular) return entry.name;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> find_doc_file(FolderEntries& folder,
                                                   std::span<const std::string_view> names) {
  if (auto name = find_doc_name(folder, names)) return folder.join(*name);
  return std::nullopt;
}

std::optional<std::filesystem::path> find_doc_file(const std::filesystem::path& folder,
                                                   std::span<const std::string_view> names) {
  FolderEntries entries(folder.string());
  return find_doc_file(entries, names);
}

std::optional<std::string> find_openapi_file(FolderEntries& project) {
  std::optional<std::string> found = find_doc_name(project, kOpenApiNames);
  // Subfolders are searched only while nothing has been found, "docs" before "api"; a hit there
  // reads like "docs/openapi.yaml".
  for (const std::string_view sub : {"docs", "api"}) {
    if (found) break;
    if (!project.is_directory(sub)) continue;
    FolderEntries subfolder(project.join(sub).string());
    if (auto name = find_doc_name(subfolder, kOpenApiNames)) found = std::string(sub) + '/' + *name;
  }
  if (!found) return std::nullopt;
  auto relative = domain::text::decode_utf8_lossy(*found);
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return relative;
}

std::optional<std::string> find_openapi_file(const std::filesystem::path& project) {
  FolderEntries entries(project.string());
  return find_openapi_file(entries);
}

}  // namespace quelto_app_lib::infrastructure::catalogue
