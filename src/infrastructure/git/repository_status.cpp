#include "infrastructure/git/repository_status.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "domain/text/utf8.hpp"
#include "infrastructure/git/branch_readers.hpp"
#include "infrastructure/git/repository.hpp"

namespace quelto_app_lib::infrastructure::git {
namespace {

// Changes in the index or the working tree and conflicts; an unreadable file
// alone does not count.
constexpr unsigned kCountingFlags =
    GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_INDEX_DELETED |
    GIT_STATUS_INDEX_RENAMED | GIT_STATUS_INDEX_TYPECHANGE | GIT_STATUS_WT_NEW |
    GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_DELETED | GIT_STATUS_WT_TYPECHANGE |
    GIT_STATUS_WT_RENAMED | GIT_STATUS_CONFLICTED;
static_assert((kCountingFlags | GIT_STATUS_IGNORED) == 0xcf9f);

bool counts(unsigned status) {
  return (status & kCountingFlags) != 0 && (status & GIT_STATUS_IGNORED) == 0;
}

// Borrowed from the status list that owns the entry.
const char* entry_path(const git_status_entry& entry) {
  if (entry.head_to_index) return entry.head_to_index->old_file.path;
  if (entry.index_to_workdir) return entry.index_to_workdir->old_file.path;
  return nullptr;
}

bool lies_under(std::string_view path, std::string_view prefix) {
  return path.starts_with(prefix) && (path.size() == prefix.size() || path[prefix.size()] == '/');
}

std::filesystem::path resolved(const std::filesystem::path& path, std::error_code& ec) {
  return std::filesystem::canonical(path, ec);
}

}  // namespace

std::optional<std::string> folder_prefix(const Repository& repository,
                                         const std::filesystem::path& folder) {
  const auto workdir = working_folder(repository);
  if (!workdir) return std::nullopt;
  std::error_code folder_error, workdir_error;
  const auto canonical_folder = resolved(folder, folder_error);
  const auto canonical_workdir = resolved(*workdir, workdir_error);
  if (folder_error || workdir_error) return std::nullopt;

  // Compared component by component, so /w/app2 is not inside /w/app.
  const auto [in_workdir, in_folder] = std::mismatch(canonical_workdir.begin(), canonical_workdir.end(),
                                                     canonical_folder.begin(), canonical_folder.end());
  if (in_workdir != canonical_workdir.end()) return std::nullopt;
  std::string prefix;
  for (auto it = in_folder; it != canonical_folder.end(); ++it) {
    if (!prefix.empty()) prefix += '/';
    prefix += it->native();
  }
  if (prefix.empty()) return std::nullopt;
  // A backslash is an ordinary character of a file name here, in git's paths too.
  return domain::text::decode_utf8_lossy(prefix);
}

bool is_dirty(const Repository& repository, const std::optional<std::string>& prefix) {
  git_status_options options;
  if (git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION) != 0) return false;
  // Untracked folders stay one entry each and ignored files are not listed.
  options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
  options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED;
  StatusList list;
  if (git_status_list_new(list.out(), repository.get(), &options) != 0) return false;

  const std::size_t count = git_status_list_entrycount(list.get());
  for (std::size_t i = 0; i < count; ++i) {
    const git_status_entry* entry = git_status_byindex(list.get(), i);
    if (!entry) break;
    if (!counts(entry->status)) continue;
    if (!prefix) return true;
    const char* path = entry_path(*entry);
    if (!path || !domain::text::is_valid_utf8(path)) continue;
    if (lies_under(path, *prefix)) return true;
  }
  return false;
}

ProjectGit read_git_status(const std::filesystem::path& folder) {
  const auto repository = open_repository(folder);
  if (!repository) return {};
  ProjectGit result;
  const auto prefix = folder_prefix(*repository, folder);
  result.branch = head_branch(*repository);
  result.status.dirty = is_dirty(*repository, prefix);
  const auto distance = head_upstream_distance(*repository);
  result.status.ahead = distance.ahead;
  result.status.behind = distance.behind;
  return result;
}

}  // namespace quelto_app_lib::infrastructure::git
