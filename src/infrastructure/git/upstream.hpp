#pragma once

#include <optional>
#include <string>

#include "infrastructure/git/git_handles.hpp"

namespace quelto_app_lib::infrastructure::git {

// The full reference name of the upstream of the local branch `branch_ref`
// ("refs/heads/..."), worked out as git_branch_upstream does: from
// branch.<name>.remote and branch.<name>.merge, through the first fetch
// refspec of that remote whose source matches, or the merge name itself for
// the remote ".". None wherever libgit2 would fail, including a remote it
// would refuse to load.
//
// libgit2's own path loads the whole remote, and in the 1.5 series that load
// leaks the match data of its url.*.insteadof pattern, some 90 KiB a call;
// this reads only the configuration it needs.
std::optional<std::string> upstream_reference_name(const Repository& repository, const char* branch_ref);

// The upstream reference of the local branch, or none (see above).
std::optional<Reference> branch_upstream(const Repository& repository, const git_reference* branch);

}  // namespace quelto_app_lib::infrastructure::git
