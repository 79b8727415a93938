/*
 * Checks perform_branch_switch on a clone of a sandbox origin, comparing the SwitchReport and then
 * the real HEAD, commits and upstream. SetUp builds origin and clone, and the helpers read state
 * back through the sandbox's git. stand_in puts a script named git first on PATH, so checkout or
 * merge failures can be forced. Cases cover staying on the current branch, checking out a local
 * branch with a fast-forward or divergence, and tracking an origin-only branch. Others cover
 * creating a branch from an origin base, blocked plans, git's failure text, and variables that
 * point git at another repository.
 */
#include "infrastructure/git/branch_switch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/git_sandbox.hpp"
#include "support/test_env.hpp"

namespace {

namespace git = quelto_app_lib::infrastructure::git;
namespace dg = quelto_app_lib::domain::git;
namespace fs = std::filesystem;
using quelto_test::GitSandbox;
using quelto_test::write_file;
using quelto_test::write_script;

class BranchSwitch : public ::testing::Test {
 protected:
  void SetUp() override { m_work = m_sandbox.origin_and_clone(); }

  std::string head() { return m_sandbox.git(m_work, {"rev-parse", "--abbrev-ref", "HEAD"}); }
  std::string commit(const std::string& revision) { return m_sandbox.rev(m_work, revision); }
  // Returns an empty string when the branch has no upstream, since rev-parse of @{u} then fails.
  std::string upstream_of(const std::string& branch) {
    const auto r = m_sandbox.try_git(m_work, {"rev-parse", "--abbrev-ref", branch + "@{u}"});
    return r.ok ? r.out : "";
  }
  // Puts a stand-in git first on PATH.
  void stand_in(const std::string& body) {
    write_script(m_sandbox / "bin/git", body);
    m_env.put_first_on_path(m_sandbox / "bin");
  }
  git::SwitchReport perform(const std::string& branch, std::optional<std::string> base = {}) {
    return git::perform_branch_switch(m_work, branch, base);
  }

  GitSandbox m_sandbox;
  quelto_test::ScopedEnv m_env;
  fs::path m_work;
};

TEST_F(BranchSwitch, AlreadyOnTheBranch) {
  // Staying on main reports it up to date, then fast-forwards it to origin/main after two origin
  // commits.
  EXPECT_EQ(perform("main"), git::SwitchReport(dg::UpToDate{"main"}));

  m_sandbox.push_commits("main", 2);
  m_sandbox.git(m_work, {"fetch", "-q", "origin"});
  EXPECT_EQ(perform("main"), git::SwitchReport(dg::Updated{"main", false, true}));
  EXPECT_EQ(commit("HEAD"), commit("origin/main"));

  m_sandbox.commit_file(m_work, "mine.txt", "1\n");
  m_sandbox.push_commits("main", 1);
  m_sandbox.git(m_work, {"fetch", "-q", "origin"});
  const auto before = commit("HEAD");
  // Once a local commit and a new origin commit both exist, main is reported diverged and HEAD
  // does not move.
  EXPECT_EQ(perform("main"), git::SwitchReport(dg::Diverged{"main", false}));
  EXPECT_EQ(commit("HEAD"), before);
}

TEST_F(BranchSwitch, ChecksOutALocalBranch) {
  m_sandbox.push_commits("ff", 1);
  m_sandbox.push_commits("div", 1);
  m_sandbox.git(m_work, {"fetch", "-q", "origin"});
  m_sandbox.git(m_work, {"branch", "-q", "--track", "ff", "origin/ff"});
  m_sandbox.git(m_work, {"branch", "-q", "--track", "div", "origin/div"});
  m_sandbox.git(m_work, {"branch", "-q", "plain"});
  m_sandbox.git(m_work, {"checkout", "-q", "div"});
  m_sandbox.commit_file(m_work, "mine.txt", "1\n");
  m_sandbox.git(m_work, {"checkout", "-q", "main"});
  m_sandbox.push_commits("ff", 1);
  m_sandbox.push_commits("div", 3);
  m_sandbox.git(m_work, {"fetch", "-q", "origin"});

  // plain has no upstream and is only checked out.
  EXPECT_EQ(perform("plain"), git::SwitchReport(dg::Updated{"plain", true, false}));
  EXPECT_EQ(head(), "plain");

  // ff is checked out and moved forward to origin/ff.
  EXPECT_EQ(perform("ff"), git::SwitchReport(dg::Updated{"ff", true, true}));
  EXPECT_EQ(head(), "ff");
  EXPECT_EQ(commit("HEAD"), commit("origin/ff"));

  const auto local_div = commit("div");
  // div is checked out but kept at its local commit, since origin/div went its own way.
  EXPECT_EQ(perform("div"), git::SwitchReport(dg::Diverged{"div", true}));
  EXPECT_EQ(head(), "div");
  EXPECT_EQ(commit("HEAD"), local_div);
}

TEST_F(BranchSwitch, TracksABranchThatOnlyOriginHas) {
  m_sandbox.push_commits("remote-only", 1);
  m_sandbox.git(m_work, {"fetch", "-q", "origin"});
  // A name that only origin has becomes a local branch tracking origin/<name>, at that commit.
  EXPECT_EQ(perform("remote-only"), git::SwitchReport(dg::Created{"remote-only", true}));
  EXPECT_EQ(head(), "remote-only");
  EXPECT_EQ(upstream_of("remote-only"), "origin/remote-only");
  EXPECT_EQ(commit("HEAD"), commit("origin/remote-only"));
}

TEST_F(BranchSwitch, CreatesANewBranchFromAnOriginBase) {
  m_sandbox.push_commits("develop", 1);
  m_sandbox.git(m_work, {"fetch", "-q", "origin"});
  struct Case {
    std::optional<std::string> base;
    git::SwitchReport expected;
  };
  // No base, or a base starting with a dash that git would read as an option, is refused as having
  // no base. A base with no origin branch names the missing ref. HEAD stays on main each time.
  const Case refused[] = {
      {std::nullopt, dg::Failed{"Choose a base branch"}},
      {"-x", dg::Failed{"Choose a base branch"}},
      {"--upload-pack=x", dg::Failed{"Choose a base branch"}},
      {"nope", dg::Failed{"origin/nope does not exist"}},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(perform("feature/new", c.base), c.expected) << c.base.value_or("(none)");
    EXPECT_EQ(head(), "main");
  }
  // The new branch starts at origin/develop and gets no upstream.
  EXPECT_EQ(perform("feature/new", "develop"), git::SwitchReport(dg::Created{"feature/new", false}));
  EXPECT_EQ(head(), "feature/new");
  EXPECT_EQ(commit("HEAD"), commit("origin/develop"));
  EXPECT_EQ(upstream_of("feature/new"), "");
}

TEST_F(BranchSwitch, BlockedPlansAreSkipped) {
  write_file(m_work / "untracked.txt", "x\n");
  // The untracked file counts as uncommitted changes and blocks even staying on main.
  EXPECT_EQ(perform("main"), git::SwitchReport(dg::Skipped{dg::BlockReason::UncommittedChanges}));
  // InvalidName is reported despite the untracked file, so the name is checked before the working
  // tree.
  EXPECT_EQ(perform("bad name"), git::SwitchReport(dg::Skipped{dg::BlockReason::InvalidName}));
  fs::create_directories(m_sandbox / "plain");
  EXPECT_EQ(git::perform_branch_switch(m_sandbox / "plain", "main", std::nullopt),
            git::SwitchReport(dg::Skipped{dg::BlockReason::NoRepository}));
}

TEST_F(BranchSwitch, FailedCheckoutReportsGitsText) {
  m_sandbox.git(m_work, {"branch", "-q", "feature"});
  // When git fails without output, the report names the command.
  stand_in("exit 1\n");
  EXPECT_EQ(perform("feature"), git::SwitchReport(dg::Failed{"git checkout feature failed"}));
  stand_in("echo 'error: cannot check out' >&2; exit 1\n");
  // When git writes to stderr, that text becomes the report.
  EXPECT_EQ(perform("feature"), git::SwitchReport(dg::Failed{"error: cannot check out"}));
}

TEST_F(BranchSwitch, FailedFastForwardKeepsTheCheckout) {
  m_sandbox.push_commits("ff", 1);
  m_sandbox.git(m_work, {"fetch", "-q", "origin"});
  m_sandbox.git(m_work, {"branch", "-q", "--track", "ff", "origin/ff"});
  m_sandbox.push_commits("ff", 1);
  m_sandbox.git(m_work, {"fetch", "-q", "origin"});
  // --exec-path gives the folder of the real git, so the script can pass every command except
  // merge on to it.
  const auto real_git = m_sandbox.git(m_work, {"--exec-path"}) + "/git";
  stand_in("if [ \"$1\" = merge ]; then echo 'merge refused' >&2; exit 1; fi\nexec '" + real_git +
           "' \"$@\"\n");
  // The failed fast-forward is reported, but the checkout already done is kept.
  EXPECT_EQ(perform("ff"), git::SwitchReport(dg::Failed{"merge refused"}));
  EXPECT_EQ(head(), "ff");
}

TEST_F(BranchSwitch, IgnoresVariablesThatPointGitElsewhere) {
  const auto other = m_sandbox.clone_origin("other");
  m_sandbox.git(m_work, {"branch", "-q", "feature"});
  // GIT_DIR and GIT_WORK_TREE point at another clone, yet the switch must act on m_work.
  m_env.set("GIT_DIR", (other / ".git").string());
  m_env.set("GIT_WORK_TREE", other.string());
  EXPECT_EQ(perform("feature"), git::SwitchReport(dg::Updated{"feature", true, false}));
  // Cleared before head() so the sandbox's own git reads m_work and not the other clone.
  m_env.set("GIT_DIR", std::nullopt);
  m_env.set("GIT_WORK_TREE", std::nullopt);
  EXPECT_EQ(head(), "feature");
  EXPECT_EQ(m_sandbox.git(other, {"rev-parse", "--abbrev-ref", "HEAD"}), "main");
}

}  // namespace
