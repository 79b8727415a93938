#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "domain/git/git_status.hpp"
#include "infrastructure/git/git_handles.hpp"

namespace quelto_app_lib::infrastructure::git {

using domain::git::GitStatus;
using domain::git::ProjectGit;

// The checked-out branch and the work state of the repository around `folder`;
// a folder in no repository gives no branch and the neutral status. Never fails.
ProjectGit read_git_status(const std::filesystem::path& folder);

// Whether some change, conflict or untracked file lies under `prefix` (a
// '/'-separated path inside the working tree), or anywhere without a prefix.
// Ignored files never count. A status that cannot be read counts as clean.
bool is_dirty(const Repository& repository, const std::optional<std::string>& prefix);

// The folder's place inside the working tree, with '/' separators; none for the
// working folder itself, a folder outside it, or when either path cannot be
// resolved.
std::optional<std::string> folder_prefix(const Repository& repository,
                                         const std::filesystem::path& folder);

}  // namespace quelto_app_lib::infrastructure::git
