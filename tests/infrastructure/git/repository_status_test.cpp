/*
 * Exercises git::read_git_status on real repositories built in a GitSandbox. The dirty flag is
 * checked for changes inside and outside the project folder, including sibling folders that share
 * a name prefix, a folder name holding a backslash, a folder reached through a symbolic link, an
 * untracked parent folder and merge conflicts. The ahead and behind counts are checked against the
 * upstream found through the branch configuration. A folder outside any repository must give a
 * default-constructed ProjectGit.
 */
#include "infrastructure/git/repository_status.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/git_sandbox.hpp"
#include "support/test_env.hpp"

namespace {

namespace git = quelto_app_lib::infrastructure::git;
namespace fs = std::filesystem;
using quelto_test::GitSandbox;
using quelto_test::write_file;

// One dirty-flag scenario: a change applied to the repository from committed_apps, plus the
// project folder whose dirty flag must equal the last field.
struct DirtyCase {
  const char* name;
  // Changes the committed repository.
  std::function<void(GitSandbox&, const fs::path& repo)> change;
  // The project folder, relative to the sandbox root.
  std::string folder;
  bool dirty;
};

// A repository with apps/web and its sibling apps/web2 committed, *.log
// ignored; also a folder whose name holds a backslash, next to the folders
// that name would give if the backslash were a separator.
fs::path committed_apps(GitSandbox& sandbox) {
  const auto repo = sandbox.init("repo");
  write_file(repo / ".gitignore", "*.log\n");
  write_file(repo / "README.md", "readme\n");
  write_file(repo / "apps/web/package.json", "{}\n");
  write_file(repo / "apps/web/src/a.ts", "a\n");
  write_file(repo / "apps/web2/a.ts", "a2\n");
  write_file(repo / "apps/we\\b/a.ts", "a\n");
  write_file(repo / "apps/we/b/a.ts", "a\n");
  // Adding everything, .gitignore included, leaves the committed tree with no untracked or
  // modified entries, so the clean case reads false.
  sandbox.git(repo, {"add", "-A"});
  sandbox.git(repo, {"commit", "-q", "-m", "apps"});
  return repo;
}

TEST(ReadGitStatus, DirtyCountsOnlyChangesUnderTheFolder) {
  const auto edit = [](std::string file) {
    return [file](GitSandbox&, const fs::path& repo) { write_file(repo / file, "changed\n"); };
  };
  // Puts a symbolic link named link at the sandbox root, outside the repository, pointing at
  // apps/web, so the project folder is reached only through the link.
  const auto link_to_web = [](GitSandbox& sandbox, const fs::path& repo) {
    fs::create_directory_symlink(repo / "apps/web", sandbox / "link");
  };
  const DirtyCase cases[] = {
      {"clean", [](GitSandbox&, const fs::path&) {}, "repo/apps/web", false},
      {"modified file inside", edit("apps/web/src/a.ts"), "repo/apps/web", true},
      {"modified file in a sibling with the same prefix", edit("apps/web2/a.ts"), "repo/apps/web", false},
      {"untracked file inside", edit("apps/web/b.ts"), "repo/apps/web", true},
      {"untracked folder inside", edit("apps/web/new/x.ts"), "repo/apps/web", true},
      {"ignored file inside", edit("apps/web/debug.log"), "repo/apps/web", false},
      {"staged deletion inside",
       [](GitSandbox& s, const fs::path& repo) {
         s.git(repo, {"rm", "-q", "apps/web/src/a.ts"});
       },
       "repo/apps/web", true},
      {"staged new file inside",
       [](GitSandbox& s, const fs::path& repo) {
         write_file(repo / "apps/web/c.ts", "c\n");
         s.git(repo, {"add", "apps/web/c.ts"});
       },
       "repo/apps/web", true},
      {"deleted file inside, not staged",
       [](GitSandbox&, const fs::path& repo) { fs::remove(repo / "apps/web/src/a.ts"); }, "repo/apps/web",
       true},
      {"change elsewhere, project at the root", edit("README.md"), "repo", true},
      {"change elsewhere, project in a subfolder", edit("README.md"), "repo/apps/web", false},
      {"project is the folder apps", edit("apps/web2/a.ts"), "repo/apps", true},
      {"backslash in the folder name, change inside", edit("apps/we\\b/a.ts"), "repo/apps/we\\b", true},
      {"backslash in the folder name, change in we/b", edit("apps/we/b/a.ts"), "repo/apps/we\\b", false},
      {"folder we/b, change in the folder with the backslash", edit("apps/we\\b/a.ts"), "repo/apps/we/b",
       false},
      {"folder reached through a link",
       [&](GitSandbox& s, const fs::path& repo) {
         link_to_web(s, repo);
         write_file(repo / "apps/web/src/a.ts", "changed\n");
       },
       "link", true},
      {"folder reached through a link, sibling changed",
       [&](GitSandbox& s, const fs::path& repo) {
         link_to_web(s, repo);
         write_file(repo / "apps/web2/a.ts", "changed\n");
       },
       "link", false},
  };
  // Each case starts from its own sandbox; the folder is relative to the sandbox root, which is
  // why it begins with repo.
  for (const auto& c : cases) {
    GitSandbox sandbox;
    const auto repo = committed_apps(sandbox);
    c.change(sandbox, repo);
    EXPECT_EQ(git::read_git_status(sandbox / c.folder).status.dirty, c.dirty) << c.name;
  }
}

TEST(ReadGitStatus, AnUntrackedParentIsOneEntryOutsideTheFolder) {
  GitSandbox sandbox;
  const auto repo = sandbox.init("repo");
  sandbox.commit_file(repo, "README.md", "readme\n");
  write_file(repo / "apps/web/a.ts", "a\n");
  // All of apps/ is untracked: its one entry "apps/" lies above apps/web.
  EXPECT_FALSE(git::read_git_status(repo / "apps/web").status.dirty);
  EXPECT_TRUE(git::read_git_status(repo / "apps").status.dirty);
  EXPECT_TRUE(git::read_git_status(repo).status.dirty);
}

// A plain folder and a folder that does not exist both give the default ProjectGit, with no branch
// and no counts.
TEST(ReadGitStatus, FolderOutsideAnyRepositoryIsNeutral) {
  GitSandbox sandbox;
  fs::create_directories(sandbox / "plain/app");
  const auto result = git::read_git_status(sandbox / "plain/app");
  EXPECT_EQ(result, git::ProjectGit{});
  EXPECT_EQ(git::read_git_status(sandbox / "missing"), git::ProjectGit{});
}

// Two commits pushed to origin's main and one local commit give ahead 1. The fetch brings the two
// remote commits into the tracking branch, giving behind 2, while the work tree stays clean.
TEST(ReadGitStatus, CountsAheadAndBehindTheUpstream) {
  GitSandbox sandbox;
  const auto work = sandbox.origin_and_clone();
  sandbox.push_commits("main", 2);
  sandbox.commit_file(work, "local.txt", "mine\n");
  sandbox.git(work, {"fetch", "-q", "origin"});
  const auto result = git::read_git_status(work);
  EXPECT_EQ(result.branch, "main");
  EXPECT_EQ(result.status, (git::GitStatus{.dirty = false, .ahead = 1, .behind = 2}));
}

// Each case starts from the same clone, where origin gains two commits on main and main gains one
// local commit; configure then decides where the upstream is read from.
TEST(ReadGitStatus, FindsTheUpstreamThroughTheBranchConfiguration) {
  struct Case {
    const char* name;
    // Configures the upstream of main in a clone that is 1 ahead of origin
    // and 2 behind it once fetched.
    std::function<void(GitSandbox&, const fs::path& work)> configure;
    git::GitStatus status;
  };
  const Case cases[] = {
      {"remote with a custom fetch refspec",
       [](GitSandbox& s, const fs::path& work) {
         // The fetch refspec now maps origin's branches under refs/remotes/mirror, and removing
         // refs/remotes/origin/main means the counts can come only from following that refspec.
         s.git(work,
               {"config", "--replace-all", "remote.origin.fetch", "+refs/heads/*:refs/remotes/mirror/*"});
         s.git(work, {"update-ref", "-d", "refs/remotes/origin/main"});
         s.git(work, {"fetch", "-q", "origin"});
       },
       {.dirty = false, .ahead = 1, .behind = 2}},
      {"local branch through the remote '.'",
       [](GitSandbox& s, const fs::path& work) {
         // base is one commit behind main, so with base as the upstream, main is 1 ahead and 0
         // behind. No fetch happens, so origin's new commits play no part.
         s.git(work, {"branch", "base", "HEAD~1"});
         s.git(work, {"branch", "-q", "--set-upstream-to=base"});
       },
       {.dirty = false, .ahead = 1, .behind = 0}},
      {"remote that does not exist",
       [](GitSandbox& s, const fs::path& work) {
         // After a real fetch, pointing the branch at a remote named gone keeps the branch name
         // but gives no counts at all.
         s.git(work, {"fetch", "-q", "origin"});
         s.git(work, {"config", "branch.main.remote", "gone"});
       },
       {}},
  };
  for (const auto& c : cases) {
    GitSandbox sandbox;
    const auto work = sandbox.origin_and_clone();
    sandbox.push_commits("main", 2);
    sandbox.commit_file(work, "local.txt", "mine\n");
    c.configure(sandbox, work);
    const auto result = git::read_git_status(work);
    EXPECT_EQ(result.branch, "main") << c.name;
    EXPECT_EQ(result.status, c.status) << c.name;
  }
}

// origin/main is one commit ahead after the fetch, so any count that leaked would be nonzero. A
// new branch without an upstream and a detached HEAD must both show none.
TEST(ReadGitStatus, NoCountsWithoutAnUpstreamOrABranch) {
  GitSandbox sandbox;
  const auto work = sandbox.origin_and_clone();
  sandbox.push_commits("main", 1);
  sandbox.git(work, {"fetch", "-q", "origin"});

  sandbox.git(work, {"checkout", "-q", "-b", "solo"});
  auto result = git::read_git_status(work);
  EXPECT_EQ(result.branch, "solo");
  EXPECT_EQ(result.status, git::GitStatus{});

  // A detached HEAD has no branch name to report.
  sandbox.git(work, {"checkout", "-q", "--detach", "main"});
  result = git::read_git_status(work);
  EXPECT_EQ(result.branch, std::nullopt);
  EXPECT_EQ(result.status, git::GitStatus{});
}

// With no commits, HEAD names no branch yet, and an empty work tree stays clean until a file
// appears.
TEST(ReadGitStatus, RepositoryWithoutCommitsHasNoBranch) {
  GitSandbox sandbox;
  const auto repo = sandbox.init("fresh");
  auto result = git::read_git_status(repo);
  EXPECT_EQ(result.branch, std::nullopt);
  EXPECT_FALSE(result.status.dirty);
  write_file(repo / "new.txt", "x\n");
  EXPECT_TRUE(git::read_git_status(repo).status.dirty);
}

TEST(ReadGitStatus, OpensRepositoriesWithPerWorktreeConfiguration) {
  GitSandbox sandbox;
  const auto repo = sandbox.init("repo");
  sandbox.commit_file(repo, "README.md", "readme\n");
  // The repository must still open with format version 1 and extensions.worktreeConfig set, and
  // each worktree then reports its own branch.
  sandbox.git(repo, {"config", "core.repositoryformatversion", "1"});
  sandbox.git(repo, {"config", "extensions.worktreeConfig", "true"});
  sandbox.git(repo, {"worktree", "add", "-q", "-b", "side", (sandbox / "side").string()});
  EXPECT_EQ(git::read_git_status(repo).branch, "main");
  EXPECT_EQ(git::read_git_status(sandbox / "side").branch, "side");
}

TEST(ReadGitStatus, ConflictsMakeTheFolderDirty) {
  GitSandbox sandbox;
  // conflicting_branches gives main and topic different contents at app/a.txt, so the merge stops
  // with a conflict inside app.
  const auto repo = sandbox.conflicting_branches("repo", "app/a.txt");
  EXPECT_FALSE(sandbox.try_git(repo, {"merge", "-q", "topic"}).ok);
  EXPECT_TRUE(git::read_git_status(repo / "app").status.dirty);
}

}  // namespace
