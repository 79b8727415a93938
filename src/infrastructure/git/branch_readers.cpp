/*
 * Reads branch facts from a libgit2 repository: the checked-out branch, local and origin branch
 * names, the resolved working folder, and ahead/behind counts against an upstream. Every reader
 * turns failure into an empty result (none, an empty list or zero counts), so collect_branch_list
 * can gather them all without failing. for_each_branch drives libgit2's branch iterator for both
 * listings and drops names that are not valid UTF-8. distance_to_upstream peels a branch and its
 * upstream to commits and lets libgit2 count the commits on each side.
 */
#include "infrastructure/git/branch_readers.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "domain/text/utf8.hpp"
#include "infrastructure/git/repository.hpp"
#include "infrastructure/git/upstream.hpp"

namespace quelto_app_lib::infrastructure::git {
namespace {

constexpr std::string_view kOriginPrefix = "origin/";

// A branch iterator that keeps failing without moving on would loop for
// ever; after this many failed items in a row the listing stops.
constexpr int kMaxFailedItems = 64;

std::optional<std::string> utf8_text(const char* text) {
  // A null or non-UTF-8 name gives none, so callers drop that branch instead of passing on bytes
  // that are not text.
  if (!text || !domain::text::is_valid_utf8(text)) return std::nullopt;
  return std::string(text);
}

// The distance of a local branch from its upstream.
UpstreamDistance distance_to_upstream(const Repository& repository, const git_reference* branch) {
  const auto upstream = branch_upstream(repository, branch);
  // A branch without a configured upstream reads as 0 ahead and 0 behind.
  if (!upstream) return {};
  Object branch_commit, upstream_commit;
  if (git_reference_peel(branch_commit.out(), branch, GIT_OBJECT_COMMIT) != 0) return {};
  if (git_reference_peel(upstream_commit.out(), upstream->get(), GIT_OBJECT_COMMIT) != 0) return {};
  std::size_t ahead = 0, behind = 0;
  if (git_graph_ahead_behind(&ahead, &behind, repository.get(), git_object_id(branch_commit.get()),
                             git_object_id(upstream_commit.get())) != 0) {
    return {};
  }
  // Only the low 32 bits travel.
  return {static_cast<std::uint32_t>(ahead), static_cast<std::uint32_t>(behind)};
}

// Calls `visit(reference, name)` for every readable branch of the kind whose
// name is UTF-8.
template <class Visit>
void for_each_branch(const Repository& repository, git_branch_t kind, Visit visit) {
  BranchIterator iterator;
  if (git_branch_iterator_new(iterator.out(), repository.get(), kind) != 0) return;
  int failed_in_a_row = 0;
  for (;;) {
    Reference reference;
    git_branch_t type;
    const int rc = git_branch_next(reference.out(), &type, iterator.get());
    if (rc == GIT_ITEROVER) return;
    if (rc != 0) {
      // The count resets on every success, so only 64 failures in a row end the listing; scattered
      // unreadable branches are just skipped.
      if (++failed_in_a_row >= kMaxFailedItems) return;
      continue;
    }
    failed_in_a_row = 0;
    const char* name = nullptr;  // borrowed from `reference`
    // The name is borrowed, so utf8_text copies it before `reference` is freed at the end of this
    // pass.
    if (git_branch_name(&name, reference.get()) != 0) continue;
    auto text = utf8_text(name);
    if (text) visit(reference, std::move(*text));
  }
}

}  // namespace

std::optional<std::string> head_branch(const Repository& repository) {
  Reference head;
  if (git_repository_head(head.out(), repository.get()) != 0) return std::nullopt;
  // A detached HEAD points at a commit rather than a branch and gives none; an unborn one already
  // fails the lookup above.
  if (git_reference_is_branch(head.get()) != 1) return std::nullopt;
  return utf8_text(git_reference_shorthand(head.get()));
}

UpstreamDistance branch_upstream_distance(const Repository& repository, const std::string& name) {
  Reference branch;
  if (git_branch_lookup(branch.out(), repository.get(), name.c_str(), GIT_BRANCH_LOCAL) != 0) {
    return {};
  }
  return distance_to_upstream(repository, branch.get());
}

UpstreamDistance head_upstream_distance(const Repository& repository) {
  // The upstream is found through a lookup of the local branch by name, not through the HEAD
  // reference itself.
  const auto name = head_branch(repository);
  if (!name) return {};
  return branch_upstream_distance(repository, *name);
}

std::vector<LocalBranch> list_local_branches(const Repository& repository, Distances distances) {
  std::vector<LocalBranch> branches;
  for_each_branch(repository, GIT_BRANCH_LOCAL, [&](const Reference& reference, std::string name) {
    LocalBranch branch{.name = std::move(name)};
    // Counting walks the commit graph once per branch, which is why collect_branch_list, needing
    // only names, asks for Skip.
    if (distances == Distances::Count) {
      const auto distance = distance_to_upstream(repository, reference.get());
      branch.ahead = distance.ahead;
      branch.behind = distance.behind;
    }
    branches.push_back(std::move(branch));
  });
  // std::string's own ordering compares bytes, so names sort by byte order, not by locale.
  std::ranges::sort(branches, {}, &LocalBranch::name);
  return branches;
}

std::vector<std::string> list_remote_branches(const Repository& repository) {
  std::vector<std::string> names;
  for_each_branch(repository, GIT_BRANCH_REMOTE, [&](const Reference&, std::string name) {
    // Only the origin remote counts: "origin/feature/x" becomes "feature/x", while "upstream/main"
    // is dropped.
    if (!name.starts_with(kOriginPrefix)) return;
    auto rest = name.substr(kOriginPrefix.size());
    // origin/HEAD is the remote's pointer to its default branch, not a branch.
    if (rest.empty() || rest == "HEAD") return;
    names.push_back(std::move(rest));
  });
  domain::git::sort_unique_by_bytes(names);
  return names;
}

std::optional<std::string> repository_root(const Repository& repository) {
  const auto workdir = working_folder(repository);
  if (!workdir) return std::nullopt;
  std::error_code ec;
  auto root = std::filesystem::canonical(*workdir, ec);
  // When the folder cannot be resolved (for example, it was removed), the path as libgit2 gave it
  // is used instead.
  if (ec) root = *workdir;
  if (!domain::text::is_valid_utf8(root.native())) return std::nullopt;
  return root.native();
}

BranchList collect_branch_list(const std::filesystem::path& folder) {
  const auto repository = open_usable_repository(folder);
  // Without a usable repository, the result is a default BranchList: empty lists and no current
  // branch or root.
  if (!repository) return {};
  BranchList list;
  for (auto& branch : list_local_branches(*repository, Distances::Skip)) {
    list.local.push_back(std::move(branch.name));
  }
  list.remote = list_remote_branches(*repository);
  list.current = head_branch(*repository);
  list.root = repository_root(*repository);
  return list;
}

}  // namespace quelto_app_lib::infrastructure::git
