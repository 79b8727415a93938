/*
 * Drives collect_branch_list, list_local_branches and repository_root against real repositories
 * built by GitSandbox. Branch names come back sorted by bytes, remote names come only from origin,
 * and names that are not UTF-8 are dropped. There is no current branch when HEAD is detached or
 * unborn. A plain folder, or the origin repository the clone came from, gives an empty BranchList.
 * Ahead and behind counts are taken against each branch's upstream unless Distances::Skip is
 * passed.
 */
#include "infrastructure/git/branch_readers.hpp"

#include <gtest/gtest.h>

#include "infrastructure/git/repository.hpp"
#include "support/git_sandbox.hpp"
#include "support/test_env.hpp"

namespace {

namespace git = quelto_app_lib::infrastructure::git;
namespace fs = std::filesystem;
using quelto_test::GitSandbox;
using Names = std::vector<std::string>;

TEST(CollectBranchList, SortsLocalAndOriginBranchesByBytes) {
  GitSandbox sandbox;
  const auto work = sandbox.origin_and_clone();
  sandbox.push_commits("feature/x", 1);
  sandbox.git(work, {"fetch", "-q", "origin"});
  // '/' sorts before '0' and capitals before small letters.
  for (const char* name : {"b", "B", "a/x", "a0"}) sandbox.git(work, {"branch", name});
  // Refs under upstream, and under originals, a name that only starts with origin, must stay out
  // of the remote list.
  sandbox.git(work, {"update-ref", "refs/remotes/upstream/dev", "HEAD"});
  sandbox.git(work, {"update-ref", "refs/remotes/originals/x", "HEAD"});

  const auto list = git::collect_branch_list(work);
  // Byte order puts B first and a/x before a0.
  EXPECT_EQ(list.local, (Names{"B", "a/x", "a0", "b", "main"}));
  EXPECT_EQ(list.remote, (Names{"feature/x", "main"}));
  EXPECT_EQ(list.current, "main");
  // The root is reported as the canonical working tree path.
  EXPECT_EQ(list.root, fs::canonical(work).string());
}

TEST(CollectBranchList, PrefixComesBeforeLongerName) {
  GitSandbox sandbox;
  const auto repo = sandbox.init("repo");
  sandbox.commit_file(repo, "README.md", "x\n");
  for (const char* name : {"b", "B", "a"}) sandbox.git(repo, {"branch", name});
  sandbox.git(repo, {"branch", "-m", "main", "a-b"});
  // a coming before a-b shows that a name which is a prefix of another sorts first.
  EXPECT_EQ(git::collect_branch_list(repo).local, (Names{"B", "a", "a-b", "b"}));
}

TEST(CollectBranchList, NothingOutsideAUsableRepository) {
  GitSandbox sandbox;
  fs::create_directories(sandbox / "plain");
  EXPECT_EQ(git::collect_branch_list(sandbox / "plain"), git::BranchList{});

  sandbox.origin_and_clone();
  // The origin repository the clone came from also yields the empty list.
  EXPECT_EQ(git::collect_branch_list(sandbox / "origin.git"), git::BranchList{});
}

TEST(CollectBranchList, DetachedAndUnbornHeadHaveNoCurrentBranch) {
  GitSandbox sandbox;
  const auto fresh = sandbox.init("fresh");
  // A repository with no commit has no branches, but its root is still known.
  auto list = git::collect_branch_list(fresh);
  EXPECT_TRUE(list.local.empty());
  EXPECT_EQ(list.current, std::nullopt);
  EXPECT_EQ(list.root, fs::canonical(fresh).string());

  sandbox.commit_file(fresh, "README.md", "x\n");
  sandbox.git(fresh, {"checkout", "-q", "--detach"});
  list = git::collect_branch_list(fresh);
  EXPECT_EQ(list.local, Names{"main"});
  EXPECT_EQ(list.current, std::nullopt);
}

TEST(CollectBranchList, SkipsBranchNamesThatAreNotUtf8) {
  GitSandbox sandbox;
  const auto repo = sandbox.init("repo");
  sandbox.commit_file(repo, "README.md", "x\n");
  sandbox.git(repo, {"update-ref", "refs/heads/bad\xFFname", "HEAD"});
  sandbox.git(repo, {"update-ref", "refs/remotes/origin/worse\xFE", "HEAD"});
  const auto list = git::collect_branch_list(repo);
  EXPECT_EQ(list.local, Names{"main"});
  EXPECT_TRUE(list.remote.empty());
}

TEST(ListLocalBranches, CountsEachBranchAgainstItsUpstream) {
  GitSandbox sandbox;
  const auto work = sandbox.origin_and_clone();
  sandbox.push_commits("main", 3);
  sandbox.commit_file(work, "mine.txt", "1\n");
  sandbox.git(work, {"branch", "alone"});
  sandbox.git(work, {"fetch", "-q", "origin"});
  const auto repository = git::open_repository(work);
  ASSERT_TRUE(repository);
  // main is 1 ahead with the local commit and 3 behind origin. alone has no upstream and counts 0
  // and 0.
  EXPECT_EQ(git::list_local_branches(*repository),
            (std::vector<git::LocalBranch>{{"alone", 0, 0}, {"main", 1, 3}}));
  // With Skip, no counts are computed and every branch shows zero.
  EXPECT_EQ(git::list_local_branches(*repository, git::Distances::Skip),
            (std::vector<git::LocalBranch>{{"alone", 0, 0}, {"main", 0, 0}}));
}

TEST(RepositoryRoot, FallsBackToLibgit2sPathWhenItCannotBeResolved) {
  GitSandbox sandbox;
  const auto repo = sandbox.init("repo");
  sandbox.commit_file(repo, "README.md", "x\n");
  // A working tree configured elsewhere that goes away while the repository is open.
  const auto elsewhere = sandbox / "elsewhere";
  fs::create_directories(elsewhere);
  // core.worktree points outside the repository, so the repository is opened through its .git
  // folder.
  sandbox.git(repo, {"config", "core.worktree", elsewhere.string()});
  const auto repository = git::open_repository(repo / ".git");
  ASSERT_TRUE(repository);
  EXPECT_EQ(git::repository_root(*repository), fs::canonical(elsewhere).string());
  fs::remove(elsewhere);
  // Once the folder is gone it cannot be resolved, so the path libgit2 keeps, with its trailing
  // slash, is returned.
  EXPECT_EQ(git::repository_root(*repository), elsewhere.string() + "/");
}

}  // namespace
