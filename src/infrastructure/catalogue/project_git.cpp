/*
 * Copies the branch and status that git::read_git_status reports for the project's path onto the
 * project.
 */
#include "infrastructure/catalogue/project_git.hpp"

#include "infrastructure/git/repository_status.hpp"

namespace quelto_app_lib::infrastructure::catalogue {

void attach_git_state(domain::Project& project) {
  const auto state = git::read_git_status(project.path);
  project.git_branch = state.branch;
  project.git = state.status;
}

}  // namespace quelto_app_lib::infrastructure::catalogue
