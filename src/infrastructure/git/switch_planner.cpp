#include "infrastructure/git/switch_planner.hpp"

#include <cstdlib>

#include "domain/git/branch_name.hpp"
#include "infrastructure/git/branch_readers.hpp"
#include "infrastructure/git/repository.hpp"
#include "infrastructure/git/repository_status.hpp"
#include "infrastructure/git/run_git.hpp"

namespace quelto_app_lib::infrastructure::git {
namespace {

using domain::git::BlockReason;
using domain::git::Blocked;

// The domain maps libgit2's state values by number.
static_assert(GIT_REPOSITORY_STATE_NONE == 0 && GIT_REPOSITORY_STATE_MERGE == 1 &&
              GIT_REPOSITORY_STATE_REVERT == 2 && GIT_REPOSITORY_STATE_REVERT_SEQUENCE == 3 &&
              GIT_REPOSITORY_STATE_CHERRYPICK == 4 &&
              GIT_REPOSITORY_STATE_CHERRYPICK_SEQUENCE == 5 && GIT_REPOSITORY_STATE_BISECT == 6 &&
              GIT_REPOSITORY_STATE_REBASE == 7 && GIT_REPOSITORY_STATE_REBASE_INTERACTIVE == 8 &&
              GIT_REPOSITORY_STATE_REBASE_MERGE == 9 && GIT_REPOSITORY_STATE_APPLY_MAILBOX == 10 &&
              GIT_REPOSITORY_STATE_APPLY_MAILBOX_OR_REBASE == 11);

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Whether the user chose how git runs ssh, in the environment or in git's
// configuration; their choice is left alone.
bool has_own_ssh_command(const Repository& repository) {
  if (is_set("GIT_SSH_COMMAND") || is_set("GIT_SSH")) return true;
  Config config;
  if (git_repository_config_snapshot(config.out(), repository.get()) != 0) return false;
  const char* command = nullptr;  // borrowed from the snapshot
  return git_config_get_string(&command, config.get(), "core.sshCommand") == 0;
}

// ssh in batch mode fails instead of asking for a password or a host key,
// which nobody could answer.
GitRunOptions fetch_options(const Repository& repository) {
  GitRunOptions options;
  options.time_limit = kFetchTimeLimit;
  if (!has_own_ssh_command(repository)) {
    options.environment.emplace_back("GIT_SSH_COMMAND", "ssh -o BatchMode=yes");
  }
  return options;
}

SwitchPlan blocked_plan(BlockReason reason) {
  SwitchPlan plan;
  plan.plan = Blocked{reason};
  return plan;
}

}  // namespace

SwitchPlan compute_switch_plan(const std::filesystem::path& folder, std::string_view branch,
                               Fetch fetch) {
  // The name is checked before anything else, so it never reaches git as an option.
  if (!domain::git::is_valid_branch_name(branch)) return blocked_plan(BlockReason::InvalidName);
  auto repository = open_usable_repository(folder);
  if (!repository) return blocked_plan(BlockReason::NoRepository);

  SwitchPlan result;
  result.repo_root = repository_root(*repository);
  if (fetch == Fetch::Origin) {
    auto fetched = run_git(*working_folder(*repository), {"fetch", "--prune", "origin"},
                           fetch_options(*repository));
    if (!fetched) result.fetch_error = std::move(fetched.error());
  }
  // A fresh handle sees the references the fetch wrote.
  if (auto reopened = open_usable_repository(folder)) repository = std::move(reopened);

  domain::git::RepositoryFacts facts;
  facts.operation = domain::git::block_reason_for_state(git_repository_state(repository->get()));
  facts.dirty = is_dirty(*repository, std::nullopt);
  facts.current = head_branch(*repository);
  facts.local = list_local_branches(*repository, Distances::Skip);
  // Only the requested branch's distance matters to the plan.
  for (auto& local : facts.local) {
    if (local.name != branch) continue;
    const auto distance = branch_upstream_distance(*repository, local.name);
    local.ahead = distance.ahead;
    local.behind = distance.behind;
  }
  facts.remote = list_remote_branches(*repository);

  result.plan = domain::git::decide_branch_plan(facts, branch);
  result.current_branch = std::move(facts.current);
  return result;
}

}  // namespace quelto_app_lib::infrastructure::git
