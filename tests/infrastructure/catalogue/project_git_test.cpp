/*
 * Tests that detect_project fills in Git state from a real repository built in a sandbox. Two
 * projects share one repository on a new branch, and an untracked file sits in only one of them. A
 * folder outside any repository must get no branch and a clean state.
 */
#include "infrastructure/catalogue/project_git.hpp"

#include <gtest/gtest.h>

#include "infrastructure/catalogue/project_detection.hpp"
#include "support/git_sandbox.hpp"
#include "support/test_env.hpp"

namespace {

namespace catalogue = quelto_app_lib::infrastructure::catalogue;
using quelto_test::GitSandbox;
using quelto_test::write_file;

// The branch is switched after both commits, and web/new.ts is left untracked, so only web has
// changes.
TEST(ProjectGit, DetectedProjectsCarryTheirRepositorysState) {
  GitSandbox sandbox;
  const auto repo = sandbox.init("repo");
  sandbox.commit_file(repo, "web/package.json", "{}\n");
  sandbox.commit_file(repo, "api/go.mod", "module api\n");
  sandbox.git(repo, {"checkout", "-q", "-b", "feature/x"});
  write_file(repo / "web/new.ts", "x\n");

  const auto web = catalogue::detect_project((repo / "web").string());
  ASSERT_TRUE(web);
  EXPECT_EQ(web->git_branch, "feature/x");
  // Dirtiness is per project folder: web is dirty while api, in the same repository, stays clean.
  EXPECT_TRUE(web->git.dirty);
  const auto api = catalogue::detect_project((repo / "api").string());
  ASSERT_TRUE(api);
  EXPECT_EQ(api->git_branch, "feature/x");
  EXPECT_FALSE(api->git.dirty);

  // Written into the sandbox but outside the repository, so no Git state applies.
  write_file(sandbox / "plain/package.json", "{}\n");
  const auto plain = catalogue::detect_project((sandbox / "plain").string());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->git_branch, std::nullopt);
  EXPECT_FALSE(plain->git.dirty);
}

}  // namespace
