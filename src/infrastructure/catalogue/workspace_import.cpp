/*
 * Turns a code-workspace file into a scan result. import_workspace_file checks the file's size and
 * encoding, parses its JSONC text and feeds each listed folder, in order, to one Import. Import
 * resolves each entry against the file's folder and tries it as a Gradle build, then as a single
 * project, then as a folder of projects; an entry that gives nothing is recorded as skipped with a
 * reason. The seen set and the result persist across entries, so repeated folders and clashing ids
 * are caught across the whole file.
 */
#include "infrastructure/catalogue/workspace_import.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "domain/code_workspace.hpp"
#include "domain/path_text.hpp"
#include "domain/text/utf8.hpp"
#include "infrastructure/catalogue/bounded_read.hpp"
#include "infrastructure/catalogue/folder_entries.hpp"
#include "infrastructure/catalogue/folder_scan.hpp"
#include "infrastructure/catalogue/project_detection.hpp"

namespace quelto_app_lib::infrastructure::catalogue {
namespace {

using domain::Project;
using domain::ScanResult;
using domain::code_workspace::WorkspaceFolder;

class Import {
 public:
  explicit Import(std::string base) : m_base(std::move(base)) {}

  void add_entry(const WorkspaceFolder& entry) {
    const std::string_view trimmed =
        entry.path ? domain::text::trim_white_space(*entry.path) : std::string_view();
    // An entry with no path, or only blanks, is skipped; a uri marks it as remote, and it is shown
    // by its name, else its uri, else "(unnamed)".
    if (trimmed.empty()) {
      const std::string name = entry.name ? *entry.name : entry.uri ? *entry.uri : "(unnamed)";
      skip(name, entry.uri ? "Remote folder" : "No path");
      return;
    }
    const std::string display = entry.name ? *entry.name : *entry.path;

    std::string resolved;
    // Absolute paths are used as they stand. Relative ones get '/' for each backslash and are
    // joined to the file's folder, so base "/w" and "..\api" give "/w/../api", which canonical
    // then turns into "/api".
    if (trimmed.starts_with('/')) {
      resolved = std::string(trimmed);
    } else {
      std::string relative(trimmed);
      std::replace(relative.begin(), relative.end(), '\\', '/');
      resolved = (std::filesystem::path(m_base) / relative).string();
    }
    std::error_code error;
    // canonical fails on a missing path. It also resolves links and dot segments, so two spellings
    // of one folder meet as one entry in m_seen.
    const auto canonical = std::filesystem::canonical(resolved, error);
    if (error) return skip(display, "Folder not found");
    const std::string folder = canonical.string();
    if (entry_kind(canonical) != EntryKind::Directory) return skip(display, "Not a folder");
    if (!m_seen.insert(folder).second) return skip(display, "Listed twice");

    FolderEntries entries(folder);
    // A Gradle root is checked for modules first, so it yields its modules rather than a single
    // project for the root.
    if (auto modules = detect_gradle_modules(entries); !modules.empty()) {
      for (auto& module : modules) add_project(std::move(module));
      return;
    }
    if (auto project = detect_project(entries, nullptr)) {
      // Only a folder found as a single project takes the entry's name; a blank name leaves the
      // folder's own name.
      if (entry.name) {
        const auto name = domain::text::trim_white_space(*entry.name);
        if (!name.empty()) project->name = std::string(name);
      }
      add_project(std::move(*project));
      return;
    }
    // scan_projects is called only for UTF-8 paths; a failed or empty scan leaves the entry
    // unrecognised.
    if (domain::text::is_valid_utf8(folder)) {
      auto scan = scan_projects(folder);
      if (scan && !scan->projects.empty()) {
        for (auto& project : scan->projects) add_project(std::move(project));
        return;
      }
    }
    skip_unrecognized(display);
  }

  // Moves the result out, so call it once, after the last entry.
  ScanResult take() { return std::move(m_result); }

 private:
  void skip(std::string name, std::string_view reason) {
    m_result.skipped.push_back({std::move(name), std::string(reason)});
  }
  void skip_unrecognized(const std::string& name) { skip(name, domain::kNotAProjectReason); }

  bool has_id(std::string_view id) const {
    return std::any_of(m_result.projects.begin(), m_result.projects.end(),
                       [&](const Project& p) { return p.id == id; });
  }

  // The same folder never gives two projects; ids get "-2", "-3", ... on a clash.
  void add_project(Project project) {
    // A project whose path is already held is dropped without a skip reason. Clashing ids are
    // numbered: a second "api" becomes "api-2" and a third "api-3".
    const bool known = std::any_of(m_result.projects.begin(), m_result.projects.end(),
                                   [&](const Project& p) { return p.path == project.path; });
    if (known) return;
    if (has_id(project.id)) {
      for (int n = 2;; ++n) {
        auto candidate = fmt::format("{}-{}", project.id, n);
        if (!has_id(candidate)) {
          project.id = std::move(candidate);
          break;
        }
      }
    }
    m_result.projects.push_back(std::move(project));
  }

  std::string m_base;
  std::set<std::string> m_seen;
  ScanResult m_result;
};

std::string os_text(std::error_code error) { return error.message(); }

}  // namespace

std::expected<ScanResult, std::string> import_workspace_file(const std::string& path) {
  const std::string file_name = std::string(domain::path_text::last_name(path).value_or(path));
  const auto could_not_read = [&](std::string_view why) {
    return std::unexpected(fmt::format("Could not read {}: {}", file_name, why));
  };

  // Looked up first so a missing file is told apart from an unreadable one;
  // the read itself takes regular files only and stops past the limit.
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) return could_not_read(os_text(error));
  // The size is checked only for regular files; if file_size fails, the read below reports its own
  // error.
  if (std::filesystem::is_regular_file(status)) {
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > kMaxWorkspaceFileSize) {
      return std::unexpected(fmt::format("{} is too large to be a workspace file", file_name));
    }
  }
  const auto file = read_regular_file(path, kMaxWorkspaceFileSize, BeyondLimit::Skip);
  if (!file) {
    // invalid_argument is how the read reports a path that is not a regular file.
    if (file.error() == std::errc::invalid_argument) return could_not_read("not a regular file");
    return could_not_read(os_text(file.error()));
  }
  // over_limit still rejects a file that passed the size check above but held more than the limit
  // when read.
  if (file->over_limit) {
    return std::unexpected(fmt::format("{} is too large to be a workspace file", file_name));
  }
  // The UTF-8 check comes before the JSONC comments are stripped and the text is parsed.
  if (!domain::text::is_valid_utf8(file->bytes)) return could_not_read("not valid UTF-8 text");

  auto workspace =
      domain::code_workspace::parse_workspace_file(domain::code_workspace::strip_jsonc(file->bytes));
  if (!workspace) return could_not_read(workspace.error());
  // More than the limit rejects the whole file rather than importing the first folders.
  if (workspace->folders.size() > kMaxWorkspaceFolders) {
    return std::unexpected(fmt::format("{} lists {} folders; Quelto imports up to {}", file_name,
                                       workspace->folders.size(), kMaxWorkspaceFolders));
  }

  // Entries are relative to the file's folder.
  auto base = domain::path_text::parent(path);
  // A bare file name has no parent part, so "." is used and the entries resolve against the
  // current directory.
  Import import(base && !base->empty() ? std::move(*base) : std::string("."));
  for (const auto& entry : workspace->folders) import.add_entry(entry);
  return import.take();
}

}  // namespace quelto_app_lib::infrastructure::catalogue
