#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "domain/git/branch_list.hpp"
#include "infrastructure/git/git_handles.hpp"

namespace quelto_app_lib::infrastructure::git {

using domain::git::BranchList;
using domain::git::LocalBranch;

struct UpstreamDistance {
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
};

// Short name of the checked-out branch; none for a detached or unborn HEAD or
// a name that is not UTF-8.
std::optional<std::string> head_branch(const Repository& repository);

// How far the checked-out branch is from its upstream; 0 and 0 when anything
// along the way is missing.
UpstreamDistance head_upstream_distance(const Repository& repository);

// How far the local branch `name` is from its upstream; 0 and 0 when the
// branch or its upstream is missing.
UpstreamDistance branch_upstream_distance(const Repository& repository, const std::string& name);

enum class Distances { Count, Skip };

// The local branches sorted by name bytes; with Distances::Skip every count is 0.
std::vector<LocalBranch> list_local_branches(const Repository& repository,
                                             Distances distances = Distances::Count);

// Branches of origin without the "origin/" prefix, sorted by bytes, unique.
std::vector<std::string> list_remote_branches(const Repository& repository);

// The working folder resolved, or as libgit2 gives it when it cannot be
// resolved; none for a bare repository or a path that is not UTF-8.
std::optional<std::string> repository_root(const Repository& repository);

// The branch lists of the repository around `folder`; empty lists and no names
// when there is no repository fit for branch work. Never fails.
BranchList collect_branch_list(const std::filesystem::path& folder);

}  // namespace quelto_app_lib::infrastructure::git
