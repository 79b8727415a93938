/*
 * Git handlers read their path and branch arguments, call the git infrastructure and convert each
 * record with the git_json writers. Only planning can fetch from origin, and it does so only when
 * "fetch" is true. A switch takes an optional base.
 */
#include "adapters/commands/git.hpp"

#include "adapters/commands/git_json.hpp"
#include "infrastructure/git/branch_readers.hpp"
#include "infrastructure/git/branch_switch.hpp"
#include "infrastructure/git/repository_status.hpp"
#include "infrastructure/git/switch_planner.hpp"

namespace quelto_app_lib::adapters::commands {

namespace git = infrastructure::git;

CommandResult read_project_git(CommandCall& call) {
  QUELTO_TRY(path, call.text("path"));
  return project_git_json(git::read_git_status(path));
}

CommandResult list_git_branches(CommandCall& call) {
  QUELTO_TRY(path, call.text("path"));
  return branch_list_json(git::collect_branch_list(path));
}

CommandResult plan_branch_switch(CommandCall& call) {
  QUELTO_TRY(path, call.text("path"));
  QUELTO_TRY(branch, call.text("branch"));
  // The boolean chooses Fetch::Origin or Fetch::Skip for compute_switch_plan.
  QUELTO_TRY(fetch, call.boolean("fetch"));
  return switch_plan_json(
      git::compute_switch_plan(path, branch, fetch ? git::Fetch::Origin : git::Fetch::Skip));
}

CommandResult switch_branch(CommandCall& call) {
  QUELTO_TRY(path, call.text("path"));
  QUELTO_TRY(branch, call.text("branch"));
  // A missing or null "base" becomes std::nullopt instead of a rejection.
  QUELTO_TRY(base, call.optional_text("base"));
  return switch_report_json(git::perform_branch_switch(path, branch, base));
}

}  // namespace quelto_app_lib::adapters::commands
