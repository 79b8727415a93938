/*
 * Tests git::compute_switch_plan, which decides how a folder's repository can move to a named
 * branch. It reports the plan together with the repository root, the current branch and any fetch
 * error. Checks that block at once, such as an invalid name or a folder outside a work tree, run
 * with a trap git on PATH to show no git process started. Other tests cover operations in
 * progress, uncommitted changes anywhere in the repository, each plan kind against fetched
 * references, pruning of deleted remote branches, a failed fetch and the SSH command the fetch
 * runs with.
 */
#include "infrastructure/git/switch_planner.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "support/git_sandbox.hpp"
#include "support/test_env.hpp"

namespace {

namespace git = quelto_app_lib::infrastructure::git;
namespace dg = quelto_app_lib::domain::git;
namespace fs = std::filesystem;
using dg::BlockReason;
using quelto_test::GitSandbox;
using quelto_test::write_file;
using quelto_test::write_script;

// A plan whose only set part is the block reason, so comparing against it also checks that the
// root, branch and fetch error stay empty.
dg::SwitchPlan blocked_alone(BlockReason reason) {
  dg::SwitchPlan plan;
  plan.plan = dg::Blocked{reason};
  return plan;
}

class SwitchPlanner : public ::testing::Test {
 protected:
  // A stand-in git first on PATH that leaves a mark when it runs.
  fs::path trap_git() {
    // The script marks that it ran by creating ran beside itself, then fails; the returned path is
    // that mark.
    write_script(m_sandbox / "trap/git", "touch \"$(dirname \"$0\")/ran\"\nexit 1\n");
    m_env.put_first_on_path(m_sandbox / "trap");
    return m_sandbox / "trap/ran";
  }
  std::string root_of(const fs::path& repo) { return fs::canonical(repo).string(); }

  GitSandbox m_sandbox;
  quelto_test::ScopedEnv m_env;
};

TEST_F(SwitchPlanner, InvalidNamesAreBlockedBeforeAnythingRuns) {
  const auto work = m_sandbox.origin_and_clone();
  const auto ran = trap_git();
  // The names cover an empty name, option-like names, a trailing slash, a double dot and a space.
  for (const std::string name : {"", "-x", "--upload-pack=touch x", "x/", "a..b", "a b"}) {
    EXPECT_EQ(git::compute_switch_plan(work, name, git::Fetch::Origin),
              blocked_alone(BlockReason::InvalidName))
        << name;
  }
  EXPECT_FALSE(fs::exists(ran));
}

TEST_F(SwitchPlanner, FolderOutsideARepositoryIsBlockedWithoutAFetch) {
  fs::create_directories(m_sandbox / "plain");
  m_sandbox.origin_and_clone();
  const auto ran = trap_git();
  EXPECT_EQ(git::compute_switch_plan(m_sandbox / "plain", "main", git::Fetch::Origin),
            blocked_alone(BlockReason::NoRepository));
  // The bare origin.git counts as no repository as well.
  EXPECT_EQ(git::compute_switch_plan(m_sandbox / "origin.git", "main", git::Fetch::Origin),
            blocked_alone(BlockReason::NoRepository));
  EXPECT_FALSE(fs::exists(ran));
}

struct StateCase {
  const char* name;
  // Leaves an operation in progress in a repository whose main and topic conflict.
  std::function<void(GitSandbox&, const fs::path& repo)> start;
  BlockReason reason;
};

TEST_F(SwitchPlanner, OperationsInProgressBlock) {
  const auto fails = [](std::vector<std::string> args) {
    // Each start command must fail, which leaves the conflicting operation in progress.
    return [args](GitSandbox& s, const fs::path& repo) { EXPECT_FALSE(s.try_git(repo, args).ok); };
  };
  const StateCase cases[] = {
      {"merge", fails({"merge", "-q", "topic"}), BlockReason::MergeInProgress},
      {"rebase", fails({"rebase", "-q", "topic"}), BlockReason::RebaseInProgress},
      {"cherry-pick", fails({"cherry-pick", "topic"}), BlockReason::CherryPickInProgress},
      {"revert", fails({"revert", "--no-edit", "main~1"}), BlockReason::OtherOperation},
      {"bisect",
       [](GitSandbox& s, const fs::path& repo) { s.git(repo, {"bisect", "start"}); },
       BlockReason::OtherOperation},
  };
  for (const auto& c : cases) {
    GitSandbox sandbox;
    const auto repo = sandbox.conflicting_branches("repo", "a.txt");
    c.start(sandbox, repo);
    // The fetch is skipped, so the plan reflects only local state and fetch_error stays empty.
    const auto plan = git::compute_switch_plan(repo, "topic", git::Fetch::Skip);
    EXPECT_EQ(plan.plan, dg::BranchPlan(dg::Blocked{c.reason})) << c.name;
    EXPECT_EQ(plan.repo_root, root_of(repo)) << c.name;
    EXPECT_EQ(plan.fetch_error, std::nullopt) << c.name;
    // A rebase runs on a detached HEAD.
    if (c.reason != BlockReason::RebaseInProgress) {
      EXPECT_EQ(plan.current_branch, "main") << c.name;
    }
  }
}

// Only an untracked file outside the project folder exists, yet the switch is blocked: unlike the
// dirty flag, any change in the whole repository counts.
TEST_F(SwitchPlanner, AnyChangeInTheRepositoryBlocks) {
  const auto work = m_sandbox.origin_and_clone();
  fs::create_directories(work / "app");
  write_file(work / "elsewhere/new.txt", "x\n");
  const auto plan = git::compute_switch_plan(work / "app", "main", git::Fetch::Skip);
  EXPECT_EQ(plan.plan, dg::BranchPlan(dg::Blocked{BlockReason::UncommittedChanges}));
  EXPECT_EQ(plan.current_branch, "main");
  EXPECT_EQ(plan.repo_root, root_of(work));
}

TEST_F(SwitchPlanner, PlansEachKindFromTheFetchedReferences) {
  const auto work = m_sandbox.origin_and_clone();
  // Before the fetch: local "behind" and "diverged" track origin; "ahead-only" is local.
  m_sandbox.push_commits("behind", 1);
  m_sandbox.push_commits("diverged", 1);
  m_sandbox.git(work, {"fetch", "-q", "origin"});
  m_sandbox.git(work, {"branch", "-q", "--track", "behind", "origin/behind"});
  // Checks out diverged tracking origin and adds a local commit there before returning to main.
  m_sandbox.git(work, {"checkout", "-q", "--track", "origin/diverged"});
  m_sandbox.commit_file(work, "mine.txt", "1\n");
  m_sandbox.git(work, {"checkout", "-q", "main"});
  // level is a plain local branch at main with no upstream.
  m_sandbox.git(work, {"branch", "-q", "level"});
  // Then origin moves on.
  m_sandbox.push_commits("main", 2);
  m_sandbox.push_commits("behind", 1);
  m_sandbox.push_commits("diverged", 3);
  m_sandbox.push_commits("remote-only", 1);

  struct Case {
    std::string branch;
    dg::BranchPlan expected;
  };
  // After the first plan's fetch, main is 2 behind origin, so it can fast-forward. behind gains
  // one commit on origin. diverged has mine.txt locally while origin adds 3. level has no
  // upstream, remote-only exists only on origin, and nowhere exists nowhere.
  const Case cases[] = {
      {"main", dg::AlreadyOn{.fast_forward = true, .diverged = false}},
      {"behind", dg::CheckoutLocal{.fast_forward = true, .diverged = false}},
      {"diverged", dg::CheckoutLocal{.fast_forward = false, .diverged = true}},
      {"level", dg::CheckoutLocal{.fast_forward = false, .diverged = false}},
      {"remote-only", dg::TrackRemote{}},
      {"nowhere", dg::NeedsBase{}},
  };
  bool fetch = true;
  for (const auto& c : cases) {
    // The first plan fetches; the others see what it brought.
    const auto plan =
        git::compute_switch_plan(work, c.branch, fetch ? git::Fetch::Origin : git::Fetch::Skip);
    fetch = false;
    EXPECT_EQ(plan.plan, c.expected) << c.branch;
    EXPECT_EQ(plan.fetch_error, std::nullopt) << c.branch;
    // Planning never moves HEAD, so main stays current across every case.
    EXPECT_EQ(plan.current_branch, "main");
    EXPECT_EQ(plan.repo_root, root_of(work));
  }
}

TEST_F(SwitchPlanner, FetchPrunesBranchesGoneFromOrigin) {
  const auto work = m_sandbox.origin_and_clone();
  m_sandbox.push_commits("gone", 1);
  m_sandbox.git(work, {"fetch", "-q", "origin"});
  // With the fetch skipped, the stale tracking ref still offers gone as a remote branch. Once
  // origin deletes it, a fetching plan prunes that ref and falls back to NeedsBase.
  EXPECT_EQ(git::compute_switch_plan(work, "gone", git::Fetch::Skip).plan,
            dg::BranchPlan(dg::TrackRemote{}));
  m_sandbox.git(m_sandbox / "pusher", {"push", "-q", "origin", "--delete", "gone"});
  EXPECT_EQ(git::compute_switch_plan(work, "gone", git::Fetch::Origin).plan,
            dg::BranchPlan(dg::NeedsBase{}));
}

TEST_F(SwitchPlanner, FailedFetchOnlyFillsFetchError) {
  // This repository has no origin remote, so the fetch fails. The plan is still computed from
  // local state, and git's message goes into fetch_error.
  const auto repo = m_sandbox.init("repo");
  m_sandbox.commit_file(repo, "a.txt", "a\n");
  const auto plan = git::compute_switch_plan(repo, "main", git::Fetch::Origin);
  EXPECT_EQ(plan.plan, dg::BranchPlan(dg::AlreadyOn{}));
  ASSERT_TRUE(plan.fetch_error);
  EXPECT_NE(plan.fetch_error->find("'origin' does not appear to be a git repository"),
            std::string::npos)
      << *plan.fetch_error;
  EXPECT_EQ(plan.current_branch, "main");
}

TEST_F(SwitchPlanner, FetchRunsSshInBatchModeUnlessTheUserChoseACommand) {
  const auto work = m_sandbox.origin_and_clone();
  // The spy prints the GIT_SSH_COMMAND it receives, or unset, and then fails, so fetch_error
  // carries exactly that line.
  write_script(m_sandbox / "spy/git", "echo \"ssh=${GIT_SSH_COMMAND-unset}\" >&2; exit 1\n");
  m_env.put_first_on_path(m_sandbox / "spy");
  EXPECT_EQ(git::compute_switch_plan(work, "main", git::Fetch::Origin).fetch_error,
            "ssh=ssh -o BatchMode=yes");
  {
    quelto_test::ScopedEnv own;
    own.set("GIT_SSH_COMMAND", "my-ssh");
    // A command already set in the environment is passed through unchanged.
    EXPECT_EQ(git::compute_switch_plan(work, "main", git::Fetch::Origin).fetch_error, "ssh=my-ssh");
  }
  m_sandbox.git(work, {"config", "core.sshCommand", "configured-ssh"});
  // With core.sshCommand configured, the planner leaves the variable unset.
  EXPECT_EQ(git::compute_switch_plan(work, "main", git::Fetch::Origin).fetch_error, "ssh=unset");
}

}  // namespace
