#include "infrastructure/git/change_search.hpp"

#include <dirent.h>
#include <git2/sys/mempack.h>
#include <git2/sys/odb_backend.h>
#include <git2/sys/repository.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "domain/text/utf8.hpp"

namespace quelto_app_lib::infrastructure::git {
namespace {

using Index = Handle<git_index, git_index_free>;
using Diff = Handle<git_diff, git_diff_free>;
using Tree = Handle<git_tree, git_tree_free>;
using Odb = Handle<git_odb, git_odb_free>;
using TreeEntry = Handle<git_tree_entry, git_tree_entry_free>;

bool lies_under(std::string_view path, std::string_view prefix) {
  return path.starts_with(prefix) && (path.size() == prefix.size() || path[prefix.size()] == '/');
}

// One search, shared by the diffs that make it up.
struct Search {
  const std::optional<std::string>& prefix;
  std::atomic<bool> found{false};
  std::atomic<bool> failed{false};
};

// The kinds of change that the status list turns into an entry that counts;
// the rest are never asked for, but an unreadable file alone never counts.
bool counts(git_delta_t status) {
  return status != GIT_DELTA_UNMODIFIED && status != GIT_DELTA_IGNORED && status != GIT_DELTA_UNREADABLE;
}

bool lies_in_search(const Search& search, const char* path) {
  if (!search.prefix) return true;
  return path && domain::text::is_valid_utf8(path) && lies_under(path, *search.prefix);
}

bool is_folder(const git_diff_delta& delta) {
  const char* path = delta.old_file.path;
  return path && *path && path[std::strlen(path) - 1] == '/';
}

int on_delta(const git_diff*, const git_diff_delta* delta, const char*, void* payload) {
  auto& search = *static_cast<Search*>(payload);
  if (!counts(delta->status) || !lies_in_search(search, delta->old_file.path)) return 1;
  // An untracked folder comes first on trial: the diff then looks inside and
  // takes it back when it is empty or marks it ignored when all in it is.
  // It is judged once the diff is done.
  if (delta->status == GIT_DELTA_UNTRACKED && is_folder(*delta)) return 0;
  search.found = true;
  return -1;  // stops this diff; the others see `found` at their next file
}

int on_progress(const git_diff*, const char*, const char*, void* payload) {
  return static_cast<Search*>(payload)->found.load(std::memory_order_relaxed) ? -1 : 0;
}

// Whether the index holds exactly HEAD's files, as its cached tree says (git
// keeps that cache up to date as it changes the index, and trusts it the same
// way for its own status). The tree is written to a store in memory, which
// takes no time when the cache is whole and fails at its first gap, since the
// files' own objects are not in that store.
bool index_matches_head(git_index* index, const git_tree* head) {
  if (!head) return false;
  Odb odb;
  if (git_odb_new(odb.out()) != 0) return false;
  git_odb_backend* memory = nullptr;
  if (git_mempack_new(&memory) != 0) return false;
  if (git_odb_add_backend(odb.get(), memory, 1) != 0) {  // owns the backend once added
    memory->free(memory);
    return false;
  }
  Repository scratch;
  if (git_repository_wrap_odb(scratch.out(), odb.get()) != 0) return false;
  git_oid written;
  if (git_index_write_tree_to(&written, index, scratch.get()) != 0) return false;
  return git_oid_equal(&written, git_tree_id(head)) == 1;
}

enum class Compare { HeadToIndex, IndexToWorkdir };

// One diff of the search, limited to `paths` (literal paths, each with all
// below it) when there are any.
void run_diff(Search& search, git_repository* repository, git_index* index, git_tree* head, Compare compare,
              const std::vector<std::string>& paths) {
  if (search.found) return;
  git_diff_options options;
  if (git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION) != 0) {
    search.failed = true;
    return;
  }
  // What the status list asks of its two diffs.
  options.flags = GIT_DIFF_INCLUDE_TYPECHANGE | GIT_DIFF_INCLUDE_UNTRACKED;
  std::vector<char*> strings;
  if (!paths.empty()) {
    options.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    for (const auto& path : paths) strings.push_back(const_cast<char*>(path.c_str()));
    options.pathspec = {strings.data(), strings.size()};
  }
  options.notify_cb = on_delta;
  options.progress_cb = on_progress;
  options.payload = &search;
  Diff diff;
  const int rc = compare == Compare::HeadToIndex
                     ? git_diff_tree_to_index(diff.out(), repository, head, index, &options)
                     : git_diff_index_to_workdir(diff.out(), repository, index, &options);
  if (rc != 0) {
    if (!search.found) search.failed = true;
    return;
  }
  const std::size_t count = git_diff_num_deltas(diff.get());
  for (std::size_t i = 0; i < count; ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
    if (delta && counts(delta->status) && lies_in_search(search, delta->old_file.path)) {
      search.found = true;
      return;
    }
  }
}

// A part of the working tree: a path with everything below it, and how many
// index entries it holds. A part that the index does not hold comes with a
// tracked file of its folder: a diff limited to paths takes a folder for
// untracked when none of its tracked files is among them, and would show the
// folder's own untracked children as nothing.
struct Part {
  std::string path;
  std::size_t entries = 0;
  std::string anchor;
};

// Cuts the working tree into parts at folders that hold tracked files, down
// to parts of at most `limit` entries and, with a prefix, down to the prefix.
// A cut folder's children are those of the index, the working folder and
// HEAD's tree, so the parts cover every path that any of the three holds.
class Cutter {
 public:
  Cutter(git_repository* repository, git_tree* head, git_index* index, std::string workdir,
         const std::optional<std::string>& prefix, std::size_t limit)
      : m_repository(repository),
        m_head(head),
        m_workdir(std::move(workdir)),
        m_prefix(prefix),
        m_limit(limit) {
    const std::size_t count = git_index_entrycount(index);
    m_paths.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const git_index_entry* entry = git_index_get_byindex(index, i);
      m_paths.emplace_back(entry ? entry->path : "");  // borrowed from the index
    }
  }

  std::vector<Part> cut() {
    cut_folder("", 0, m_paths.size());
    return std::move(m_parts);
  }

 private:
  // The entries [begin, end) all lie in `folder` ("" or ending with '/'),
  // which holds tracked files: each of its children is a part or is cut
  // further. A folder without tracked files is never cut, since the status
  // shows an untracked folder as one entry.
  void cut_folder(const std::string& folder, std::size_t begin, std::size_t end) {
    std::set<std::string, std::less<>> names;
    for (std::size_t i = begin; i < end;) {
      const std::string_view rest = m_paths[i].substr(folder.size());
      const auto slash = rest.find('/');
      const std::string name(rest.substr(0, slash));
      const std::string path = folder + name;
      std::size_t next = i + 1;
      if (slash == std::string_view::npos) {
        while (next < end && m_paths[next] == m_paths[i]) ++next;  // conflict stages
        m_parts.push_back({path, next - i, {}});
      } else {
        const std::string child = path + "/";
        while (next < end && m_paths[next].starts_with(child)) ++next;
        const bool toward_prefix = m_prefix && m_prefix->starts_with(child);
        if (next - i > m_limit || toward_prefix) {
          cut_folder(child, i, next);
        } else {
          m_parts.push_back({path, next - i, {}});
        }
      }
      names.insert(name);
      i = next;
    }
    const std::string_view anchor = folder.empty() ? std::string_view() : m_paths[begin];
    // What the working folder has beyond the index: untracked files and folders.
    const std::string where = m_workdir + folder;
    DIR* dir = ::opendir(where.c_str());
    if (dir) {
      while (const dirent* item = ::readdir(dir)) {
        const std::string_view name = item->d_name;
        if (name == "." || name == ".." || (folder.empty() && name == ".git")) continue;
        if (names.insert(std::string(name)).second) {
          m_parts.push_back({folder + std::string(name), 0, std::string(anchor)});
        }
      }
      ::closedir(dir);
    }
    // What HEAD has beyond both: files deleted from the index and the disk.
    Tree subtree;
    git_tree* tree = m_head;
    if (tree && !folder.empty()) {
      TreeEntry entry;
      const std::string path = folder.substr(0, folder.size() - 1);
      if (git_tree_entry_bypath(entry.out(), m_head, path.c_str()) != 0 ||
          git_tree_entry_type(entry.get()) != GIT_OBJECT_TREE ||
          git_tree_lookup(subtree.out(), m_repository, git_tree_entry_id(entry.get())) != 0) {
        return;
      }
      tree = subtree.get();
    }
    if (!tree) return;
    const std::size_t count = git_tree_entrycount(tree);
    for (std::size_t i = 0; i < count; ++i) {
      const char* name = git_tree_entry_name(git_tree_entry_byindex(tree, i));  // borrowed
      if (name && names.insert(name).second) m_parts.push_back({folder + name, 0, std::string(anchor)});
    }
  }

  git_repository* m_repository;
  git_tree* m_head;  // none for an unborn branch
  std::vector<std::string_view> m_paths;
  std::string m_workdir;
  const std::optional<std::string>& m_prefix;
  std::size_t m_limit;
  std::vector<Part> m_parts;
};

// Whether a path below `part` may lie under the prefix.
bool may_hold(std::string_view part, const std::optional<std::string>& prefix) {
  return !prefix || lies_under(part, *prefix) || lies_under(*prefix, part);
}

// The parts in at most `count` runs of about the same number of entries.
std::vector<std::vector<std::string>> share_out(const std::vector<Part>& parts, unsigned count) {
  std::size_t total = 0;
  for (const auto& part : parts) total += part.entries + 1;
  std::vector<std::vector<std::string>> shares(1);
  std::size_t in_share = 0;
  for (const auto& part : parts) {
    if (in_share * count >= total && shares.size() < count) {
      shares.emplace_back();
      in_share = 0;
    }
    shares.back().push_back(part.path);
    if (!part.anchor.empty()) shares.back().push_back(part.anchor);
    in_share += part.entries + 1;
  }
  return shares;
}

}  // namespace

std::optional<bool> find_change(const Repository& repository, const std::optional<std::string>& prefix,
                                const SearchLimits& limits) {
  git_repository* repo = repository.get();
  if (git_repository_is_bare(repo) == 1) return std::nullopt;
  const char* workdir = git_repository_workdir(repo);
  if (!workdir) return std::nullopt;

  // HEAD's tree; an unborn or missing HEAD compares against nothing.
  Object head_tree;
  {
    Reference head;
    const int rc = git_repository_head(head.out(), repo);
    if (rc == 0) {
      if (git_reference_peel(head_tree.out(), head.get(), GIT_OBJECT_TREE) != 0) return std::nullopt;
    } else if (rc != GIT_ENOTFOUND && rc != GIT_EUNBORNBRANCH) {
      return std::nullopt;
    }
  }
  auto* tree = reinterpret_cast<git_tree*>(head_tree.get());
  Index index;
  if (git_repository_index(index.out(), repo) != 0) return std::nullopt;

  Search search{prefix};
  const std::size_t entries = git_index_entrycount(index.get());
  const bool cut = git_index_caps(index.get()) & GIT_INDEX_CAPABILITY_IGNORE_CASE
                       ? false
                       : (prefix.has_value() || entries >= limits.parallel_entries);
  if (!cut) {
    run_diff(search, repo, index.get(), tree, Compare::HeadToIndex, {});
    run_diff(search, repo, index.get(), tree, Compare::IndexToWorkdir, {});
    if (search.found) return true;
    if (search.failed) return std::nullopt;
    return false;
  }

  const unsigned workers =
      std::clamp(std::thread::hardware_concurrency(), 1u, std::max(limits.max_threads, 1u));
  auto parts =
      Cutter(repo, tree, index.get(), workdir, prefix, std::max<std::size_t>(entries / (workers * 8), 1))
          .cut();
  std::erase_if(parts, [&](const Part& part) { return !may_hold(part.path, prefix); });
  std::size_t scanned = 0;
  for (const auto& part : parts) scanned += part.entries;

  // HEAD against the index: the prefix alone limits it, since it has no
  // untracked folders to keep whole.
  std::vector<std::string> head_paths;
  if (prefix) head_paths.push_back(*prefix);
  const bool head_matches = index_matches_head(index.get(), tree);
  const auto head_to_index = [&] {
    if (!head_matches) run_diff(search, repo, index.get(), tree, Compare::HeadToIndex, head_paths);
  };

  auto shares = share_out(parts, scanned < limits.parallel_entries ? 1 : workers);
  // Each thread has a repository handle of its own, since libgit2 does not
  // share one between threads, but all of them use this index rather than
  // read it again each (the largest cost of a read): a diff only reads the
  // index, through its own snapshot of the entries, and counts its users
  // atomically.
  std::vector<Repository> handles;
  // A handle that lets go of the index leaves it without an owner; it becomes
  // this repository's again, in two steps, since setting the index that a
  // repository already has would also leave it ownerless.
  const auto take_index_back = [&] {
    handles.clear();
    git_repository_set_index(repo, nullptr);
    git_repository_set_index(repo, index.get());
  };
  for (std::size_t i = 0; shares.size() > 1 && i < shares.size(); ++i) {
    Repository handle;
    const char* other = nullptr;
    if (git_repository_open(handle.out(), git_repository_path(repo)) != 0 ||
        !(other = git_repository_workdir(handle.get())) || std::string_view(other) != workdir) {
      shares = share_out(parts, 1);  // this repository only opens one way
      take_index_back();
      break;
    }
    git_repository_set_index(handle.get(), index.get());
    handles.push_back(std::move(handle));
  }
  head_to_index();
  if (shares.size() == 1) {
    if (!shares.front().empty()) {
      run_diff(search, repo, index.get(), tree, Compare::IndexToWorkdir, shares.front());
    }
  } else {
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < shares.size(); ++i) {
      const auto diff = [&, i] {
        run_diff(search, handles[i].get(), index.get(), tree, Compare::IndexToWorkdir, shares[i]);
      };
      // Out of threads, this thread does the share itself.
      try {
        threads.emplace_back(diff);
      } catch (const std::system_error&) {
        diff();
      }
    }
    for (auto& thread : threads) thread.join();
    take_index_back();
  }
  if (search.found) return true;
  if (search.failed) return std::nullopt;
  return false;
}

}  // namespace quelto_app_lib::infrastructure::git
