#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "infrastructure/git/git_handles.hpp"

namespace quelto_app_lib::infrastructure::git {

// Whether the status of the repository (HEAD against the index, the index
// against the working tree, untracked files without entering untracked
// folders, no ignored files, no renames) has an entry that counts as a change
// and lies under `prefix`, or anywhere without one. None when the status
// cannot be read.
//
// The answer is the one a full status list gives, found with less work: the
// search stops at the first hit; the working tree is cut into parts at folders
// that hold tracked files (so no untracked folder that the full list would
// show as one entry is cut), parts that cannot hold a path under the prefix
// are left out, and in a large repository the rest is compared on several
// threads.
struct SearchLimits {
  // Below this many index entries to compare, one thread does it all; below
  // this many in the whole index and without a prefix, nothing is cut.
  std::size_t parallel_entries = 20000;
  unsigned max_threads = 8;
};

std::optional<bool> find_change(const Repository& repository, const std::optional<std::string>& prefix,
                                const SearchLimits& limits = {});

}  // namespace quelto_app_lib::infrastructure::git
