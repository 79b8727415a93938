/*
 * Carries out a branch switch by planning it again and dispatching on the plan's kind with
 * std::visit. It runs git commands for the checkout, creation or fast-forward. Each outcome
 * becomes a SwitchReport value rather than an error, and git's own error text is passed through in
 * Failed. The repository is opened only in short scopes, to find the working folder and check
 * origin's branches, and its handle goes out of scope before any git command runs.
 */
#include "infrastructure/git/branch_switch.hpp"

#include <fmt/format.h>

#include "domain/git/branch_list.hpp"
#include "domain/git/branch_name.hpp"
#include "infrastructure/git/branch_readers.hpp"
#include "infrastructure/git/repository.hpp"
#include "infrastructure/git/run_git.hpp"
#include "infrastructure/git/switch_planner.hpp"

namespace quelto_app_lib::infrastructure::git {
namespace {

namespace dg = domain::git;

constexpr const char* kNotARepository = "This folder is not a git repository";

// Merges the lambdas below into one visitor, so each kind of plan gets its own handler.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

SwitchReport create_from_base(const std::filesystem::path& folder,
                              const std::filesystem::path& workdir, const std::string& branch,
                              const std::optional<std::string>& base) {
  // The base is checked like the branch, so it never reaches git as an option.
  if (!base || !dg::is_valid_branch_name(*base)) return dg::Failed{"Choose a base branch"};
  {
    const auto repository = open_usable_repository(folder);
    if (!repository) return dg::Failed{kNotARepository};
    // The base must be a branch of origin: base "main" needs origin/main among the listed remote
    // branches.
    if (!dg::contains_name(list_remote_branches(*repository), *base)) {
      return dg::Failed{fmt::format("origin/{} does not exist", *base)};
    }
  }
  const auto created =
      run_git(workdir, {"checkout", "-b", branch, "--no-track", fmt::format("origin/{}", *base)});
  if (!created) return dg::Failed{created.error()};
  return dg::Created{.branch = branch, .tracked = false};
}

}  // namespace

SwitchReport finish_switch(const std::filesystem::path& workdir, const std::string& branch,
                           CheckedOut checked_out, bool fast_forward, bool diverged) {
  const bool did_check_out = checked_out == CheckedOut::Yes;
  // Divergence is checked first, so no merge is tried even when fast_forward is also set; the
  // report still says whether a checkout happened.
  if (diverged) return dg::Diverged{.branch = branch, .checked_out = did_check_out};
  if (fast_forward) {
    // @{u} names the current branch's upstream, and --ff-only makes git refuse rather than create
    // a merge commit.
    const auto merged = run_git(workdir, {"merge", "--ff-only", "@{u}"});
    // A checkout that went through stays when the fast-forward fails.
    if (!merged) return dg::Failed{merged.error()};
    return dg::Updated{.branch = branch, .checked_out = did_check_out, .fast_forwarded = true};
  }
  if (did_check_out) return dg::Updated{.branch = branch, .checked_out = true, .fast_forwarded = false};
  // Neither a checkout nor a fast-forward happened, so nothing changed.
  return dg::UpToDate{.branch = branch};
}

SwitchReport perform_branch_switch(const std::filesystem::path& folder, const std::string& branch,
                                   const std::optional<std::string>& base) {
  // A plan shown earlier may be stale: plan again and act on this one.
  const auto plan = compute_switch_plan(folder, branch, Fetch::Skip);
  std::filesystem::path workdir;
  {
    const auto repository = open_usable_repository(folder);
    if (!repository) {
      // Without a usable repository, a Blocked plan's own reason is reported as Skipped; any other
      // plan gets the generic message.
      if (const auto* blocked = std::get_if<dg::Blocked>(&plan.plan)) {
        return dg::Skipped{blocked->reason};
      }
      return dg::Failed{kNotARepository};
    }
    workdir = *working_folder(*repository);
  }

  return std::visit(
      Overloaded{
          [](const dg::Blocked& blocked) -> SwitchReport { return dg::Skipped{blocked.reason}; },
          [&](const dg::AlreadyOn& on) -> SwitchReport {
            return finish_switch(workdir, branch, CheckedOut::No, on.fast_forward, on.diverged);
          },
          [&](const dg::CheckoutLocal& local) -> SwitchReport {
            // A failed checkout ends the switch there, with no fast-forward attempted.
            const auto checked = run_git(workdir, {"checkout", branch});
            if (!checked) return dg::Failed{checked.error()};
            return finish_switch(workdir, branch, CheckedOut::Yes, local.fast_forward,
                                 local.diverged);
          },
          [&](const dg::TrackRemote&) -> SwitchReport {
            // --track sets origin/`branch` as the new branch's upstream, so later switches can
            // fast-forward it.
            const auto created = run_git(
                workdir, {"checkout", "-b", branch, "--track", fmt::format("origin/{}", branch)});
            if (!created) return dg::Failed{created.error()};
            return dg::Created{.branch = branch, .tracked = true};
          },
          [&](const dg::NeedsBase&) -> SwitchReport {
            // NeedsBase is the case where the branch exists neither locally nor on origin, so it
            // is created from origin/`base`.
            return create_from_base(folder, workdir, branch, base);
          },
      },
      plan.plan);
}

}  // namespace quelto_app_lib::infrastructure::git
