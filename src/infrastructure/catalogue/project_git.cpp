#include "infrastructure/catalogue/project_git.hpp"

#include "infrastructure/git/repository_status.hpp"

namespace quelto_app_lib::infrastructure::catalogue {

void attach_git_state(domain::Project& project) {
  const auto state = git::read_git_status(project.path);
  project.git_branch = state.branch;
  project.git = domain::ProjectGitState{
      .dirty = state.status.dirty, .ahead = state.status.ahead, .behind = state.status.behind};
}

}  // namespace quelto_app_lib::infrastructure::catalogue
