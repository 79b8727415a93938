/*
 * Builds the branch and work-state summary of the repository around a folder. The folder becomes a
 * '/'-separated prefix relative to the canonical working folder, and that prefix narrows the
 * change search. The branch name and ahead/behind counts are read from the same open repository.
 */
#include "infrastructure/git/repository_status.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "domain/text/utf8.hpp"
#include "infrastructure/git/branch_readers.hpp"
#include "infrastructure/git/change_search.hpp"
#include "infrastructure/git/repository.hpp"

namespace quelto_app_lib::infrastructure::git {
namespace {

std::filesystem::path resolved(const std::filesystem::path& path, std::error_code& ec) {
  return std::filesystem::canonical(path, ec);
}

}  // namespace

std::optional<std::string> folder_prefix(const Repository& repository, const std::filesystem::path& folder) {
  const auto workdir = working_folder(repository);
  if (!workdir) return std::nullopt;
  std::error_code folder_error, workdir_error;
  const auto canonical_folder = resolved(folder, folder_error);
  const auto canonical_workdir = resolved(*workdir, workdir_error);
  if (folder_error || workdir_error) return std::nullopt;

  // Compared component by component, so /w/app2 is not inside /w/app.
  const auto [in_workdir, in_folder] = std::mismatch(canonical_workdir.begin(), canonical_workdir.end(),
                                                     canonical_folder.begin(), canonical_folder.end());
  // The whole working-folder path must be a leading part of the folder path; e.g. workdir /w/app
  // and folder /w/app/src/ui leave in_folder at src, giving the prefix src/ui.
  if (in_workdir != canonical_workdir.end()) return std::nullopt;
  std::string prefix;
  for (auto it = in_folder; it != canonical_folder.end(); ++it) {
    if (!prefix.empty()) prefix += '/';
    prefix += it->native();
  }
  // An empty prefix means the folder is the working folder itself, so the search runs
  // unrestricted.
  if (prefix.empty()) return std::nullopt;
  // A backslash is an ordinary character of a file name here, in git's paths too.
  return domain::text::decode_utf8_lossy(prefix);
}

bool is_dirty(const Repository& repository, const std::optional<std::string>& prefix) {
  return find_change(repository, prefix).value_or(false);
}

ProjectGit read_git_status(const std::filesystem::path& folder) {
  const auto repository = open_repository(folder);
  if (!repository) return {};
  ProjectGit result;
  // An empty prefix here (working folder, outside it, or unresolvable) makes is_dirty check the
  // whole repository.
  const auto prefix = folder_prefix(*repository, folder);
  result.branch = head_branch(*repository);
  result.status.dirty = is_dirty(*repository, prefix);
  const auto distance = head_upstream_distance(*repository);
  result.status.ahead = distance.ahead;
  result.status.behind = distance.behind;
  return result;
}

}  // namespace quelto_app_lib::infrastructure::git
