#pragma once

#include <filesystem>
#include <optional>

#include "infrastructure/git/git_handles.hpp"

namespace quelto_app_lib::infrastructure::git {

// The repository that holds `folder`: discovery from the folder upwards (across
// file-system boundaries, no ceiling), then opened. None when either step fails.
std::optional<Repository> open_repository(const std::filesystem::path& folder);

// The working folder exactly as libgit2 gives it (absolute, ending with '/');
// none for a bare repository.
std::optional<std::filesystem::path> working_folder(const Repository& repository);

// A repository fit for branch work: not bare and with a working folder.
bool is_usable(const Repository& repository);

// open_repository() narrowed to repositories fit for branch work.
std::optional<Repository> open_usable_repository(const std::filesystem::path& folder);

}  // namespace quelto_app_lib::infrastructure::git
