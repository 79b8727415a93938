/*
 * Opens the repository around a folder in two libgit2 steps, discover then open, and narrows it to
 * non-bare repositories with a working folder; every failure becomes an empty optional rather than
 * an error.
 */
#include "infrastructure/git/repository.hpp"

#include "infrastructure/git/git_library.hpp"

namespace quelto_app_lib::infrastructure::git {

std::optional<Repository> open_repository(const std::filesystem::path& folder) {
  require_git_library();
  Buffer found;
  // The discovered path lives in `found`, so that buffer must stay alive until the open call below
  // has read it.
  if (git_repository_discover(found.out(), folder.c_str(), 1, nullptr) != 0) return std::nullopt;
  Repository repository;
  if (git_repository_open(repository.out(), found.c_str()) != 0) return std::nullopt;
  return repository;
}

std::optional<std::filesystem::path> working_folder(const Repository& repository) {
  if (git_repository_is_bare(repository.get()) == 1) return std::nullopt;
  const char* workdir = git_repository_workdir(repository.get());
  if (!workdir) return std::nullopt;
  return std::filesystem::path(workdir);
}

bool is_usable(const Repository& repository) { return working_folder(repository).has_value(); }

std::optional<Repository> open_usable_repository(const std::filesystem::path& folder) {
  auto repository = open_repository(folder);
  if (!repository || !is_usable(*repository)) return std::nullopt;
  return repository;
}

}  // namespace quelto_app_lib::infrastructure::git
