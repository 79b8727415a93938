#pragma once

#include "domain/project.hpp"

namespace quelto_app_lib::infrastructure::catalogue {

// Fills `git_branch` and `git` of a detected project from the repository
// that holds its folder; outside a repository a project carries no branch and
// the neutral state.
void attach_git_state(domain::Project& project);

}  // namespace quelto_app_lib::infrastructure::catalogue
