#include "infrastructure/catalogue/project_git.hpp"

namespace quelto_app_lib::infrastructure::catalogue {

void attach_git_state(domain::Project& project) {
  project.git_branch.reset();
  project.git = domain::ProjectGitState{};
}

}  // namespace quelto_app_lib::infrastructure::catalogue
