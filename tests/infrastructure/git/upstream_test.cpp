/*
 * Checks that git::upstream_reference_name resolves a local branch's upstream from its branch
 * remote and merge settings and the remote's fetch refspecs, and that it answers exactly as
 * libgit2's git_branch_upstream_name does. For each table row, .git/config is rewritten as the
 * freshly initialised text plus the row's text, and the repository is reopened. Its answer is then
 * compared both with the expected name and with libgit2's. A second test passes names that are not
 * refs/heads/ branches, and null, to show that only local branches get an answer.
 */
#include "infrastructure/git/upstream.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "infrastructure/git/repository.hpp"
#include "support/git_sandbox.hpp"
#include "support/test_env.hpp"

namespace {

namespace git = quelto_app_lib::infrastructure::git;
namespace fs = std::filesystem;
using quelto_test::GitSandbox;

// One table row: a label printed on failure, the configuration text and the expected upstream,
// where std::nullopt stands for a failed lookup.
struct UpstreamCase {
  const char* name;
  // Appended to the repository's configuration.
  const char* config;
  // Of the local branch refs/heads/main.
  std::optional<std::string> upstream;
};

// A remote with the usual wildcard fetch refspec but no branch section, so on its own it gives
// main no upstream; both tests build on it.
constexpr const char* kOrigin =
    "[remote \"origin\"]\n\turl = ../origin.git\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n";

// What libgit2's own (leaking) lookup answers, to hold ours against it.
std::optional<std::string> libgit2_upstream(const git::Repository& repository, const char* ref) {
  // GIT_BUF_INIT leaves the buffer empty, so git_buf_dispose below is valid even when the lookup
  // fails and writes nothing into it.
  git_buf name = GIT_BUF_INIT;
  // Any nonzero code, whether not found or a configuration error, collapses to std::nullopt, so
  // the comparison does not tell failure kinds apart.
  const int rc = git_branch_upstream_name(&name, repository.get(), ref);
  std::optional<std::string> result;
  // The length comes from name.size, so the string is built without relying on a terminator.
  if (rc == 0) result = std::string(name.ptr, name.size);
  git_buf_dispose(&name);
  return result;
}

TEST(UpstreamReferenceName, FollowsTheBranchConfigurationLikeLibgit2) {
  // Built at run time because it concatenates kOrigin; the table stores its c_str() pointer, so it
  // must outlive the loop below.
  const std::string origin_main =
      std::string(kOrigin) + "[branch \"main\"]\n\tremote = origin\n\tmerge = refs/heads/main\n";
  const UpstreamCase cases[] = {
      {"no branch configuration", kOrigin, std::nullopt},
      {"clone of origin", origin_main.c_str(), "refs/remotes/origin/main"},
      {"merge of another name",
       "[remote \"origin\"]\n\turl = x\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n"
       "[branch \"main\"]\n\tremote = origin\n\tmerge = refs/heads/trunk\n",
       "refs/remotes/origin/trunk"},
      {"custom fetch refspec",
       "[remote \"up\"]\n\turl = x\n\tfetch = +refs/heads/*:refs/remotes/mirror/up/*\n"
       "[branch \"main\"]\n\tremote = up\n\tmerge = refs/heads/main\n",
       "refs/remotes/mirror/up/main"},
      {"star inside both sides",
       "[remote \"up\"]\n\turl = x\n\tfetch = refs/heads/team/*-dev:refs/remotes/up/dev-*/head\n"
       "[branch \"main\"]\n\tremote = up\n\tmerge = refs/heads/team/web-dev\n",
       "refs/remotes/up/dev-web/head"},
      {"first matching fetch refspec wins",
       "[remote \"up\"]\n\turl = x\n\tfetch = refs/heads/other:refs/remotes/up/other\n"
       "\tfetch = refs/heads/main:refs/remotes/up/pinned\n\tfetch = +refs/heads/*:refs/remotes/up/*\n"
       "[branch \"main\"]\n\tremote = up\n\tmerge = refs/heads/main\n",
       "refs/remotes/up/pinned"},
      {"no fetch refspec matches",
       "[remote \"up\"]\n\turl = x\n\tfetch = +refs/heads/release/*:refs/remotes/up/release/*\n"
       "[branch \"main\"]\n\tremote = up\n\tmerge = refs/heads/main\n",
       std::nullopt},
      {"remote without fetch refspecs",
       "[remote \"up\"]\n\turl = x\n[branch \"main\"]\n\tremote = up\n\tmerge = refs/heads/main\n",
       std::nullopt},
      {"remote with only a push address",
       "[remote \"up\"]\n\tpushurl = x\n\tfetch = +refs/heads/*:refs/remotes/up/*\n"
       "[branch \"main\"]\n\tremote = up\n\tmerge = refs/heads/main\n",
       "refs/remotes/up/main"},
      {"local remote '.'", "[branch \"main\"]\n\tremote = .\n\tmerge = refs/heads/base\n", "refs/heads/base"},
      {"missing remote", "[branch \"main\"]\n\tremote = gone\n\tmerge = refs/heads/main\n", std::nullopt},
      {"remote with neither address",
       "[remote \"up\"]\n\tfetch = +refs/heads/*:refs/remotes/up/*\n"
       "[branch \"main\"]\n\tremote = up\n\tmerge = refs/heads/main\n",
       std::nullopt},
      {"no merge", "[branch \"main\"]\n\tremote = origin\n", std::nullopt},
      {"empty remote", "[branch \"main\"]\n\tremote =\n\tmerge = refs/heads/main\n", std::nullopt},
      {"invalid remote name",
       "[remote \"a..b\"]\n\turl = x\n\tfetch = +refs/heads/*:refs/remotes/a/*\n"
       "[branch \"main\"]\n\tremote = a..b\n\tmerge = refs/heads/main\n",
       std::nullopt},
      {"fetch refspec that does not parse",
       "[remote \"up\"]\n\turl = x\n\tfetch = +refs/heads/*:refs/remotes/up/*\n"
       "\tfetch = refs/heads/*:refs/remotes/up/plain\n"
       "[branch \"main\"]\n\tremote = up\n\tmerge = refs/heads/main\n",
       std::nullopt},
      {"push refspec that does not parse",
       "[remote \"up\"]\n\turl = x\n\tfetch = +refs/heads/*:refs/remotes/up/*\n\tpush = a:\n"
       "[branch \"main\"]\n\tremote = up\n\tmerge = refs/heads/main\n",
       std::nullopt},
      {"prune that is no boolean",
       "[remote \"up\"]\n\turl = x\n\tfetch = +refs/heads/*:refs/remotes/up/*\n\tprune = maybe\n"
       "[branch \"main\"]\n\tremote = up\n\tmerge = refs/heads/main\n",
       std::nullopt},
      {"fetch.prune that is no boolean",
       "[fetch]\n\tprune = maybe\n"
       "[remote \"up\"]\n\turl = x\n\tfetch = +refs/heads/*:refs/remotes/up/*\n"
       "[branch \"main\"]\n\tremote = up\n\tmerge = refs/heads/main\n",
       std::nullopt},
      {"remote prune hides fetch.prune",
       "[fetch]\n\tprune = maybe\n"
       "[remote \"up\"]\n\turl = x\n\tfetch = +refs/heads/*:refs/remotes/up/*\n\tprune = true\n"
       "[branch \"main\"]\n\tremote = up\n\tmerge = refs/heads/main\n",
       "refs/remotes/up/main"},
      {"short destination under remotes/",
       "[remote \"up\"]\n\turl = x\n\tfetch = +refs/heads/*:remotes/up/*\n"
       "[branch \"main\"]\n\tremote = up\n\tmerge = refs/heads/main\n",
       "refs/remotes/up/main"},
      {"short destination elsewhere",
       "[remote \"up\"]\n\turl = x\n\tfetch = +refs/heads/*:up/*\n"
       "[branch \"main\"]\n\tremote = up\n\tmerge = refs/heads/main\n",
       "refs/heads/up/main"},
      {"short source and destination",
       "[remote \"up\"]\n\turl = x\n\tfetch = main:up/main\n"
       "[branch \"main\"]\n\tremote = up\n\tmerge = main\n",
       "refs/heads/mainrefs/heads/up/main"},
      {"exact source without destination",
       "[remote \"up\"]\n\turl = x\n\tfetch = refs/heads/main\n"
       "[branch \"main\"]\n\tremote = up\n\tmerge = refs/heads/main\n",
       ""},
  };

  GitSandbox sandbox;
  const auto repo = sandbox.init("repo");
  // The initialised configuration is read once, so every case starts from it and not from the
  // previous case's additions.
  std::string base_config;
  {
    std::ifstream in(repo / ".git/config");
    base_config.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (const auto& c : cases) {
    // ios::trunc replaces the whole file each round, and the temporary stream is flushed and
    // closed at the end of this statement, before the repository is opened.
    std::ofstream(repo / ".git/config", std::ios::trunc) << base_config << c.config;
    // Opened after the write so that it reads this case's configuration.
    const auto repository = git::open_repository(repo);
    ASSERT_TRUE(repository) << c.name;
    const auto ours = git::upstream_reference_name(*repository, "refs/heads/main");
    EXPECT_EQ(ours, c.upstream) << c.name;
    // Together with the previous check, this ties the table to libgit2: an expected value that
    // libgit2 disagrees with fails here even when ours matches the table.
    EXPECT_EQ(ours, libgit2_upstream(*repository, "refs/heads/main")) << c.name;
  }
}

TEST(UpstreamReferenceName, OnlyLocalBranchesHaveOne) {
  GitSandbox sandbox;
  const auto repo = sandbox.init("repo");
  {
    // Appended with ios::app so the initialised settings stay; main does get
    // refs/remotes/origin/main as upstream here, so each std::nullopt below comes from the name
    // passed and not from the configuration.
    std::ofstream(repo / ".git/config", std::ios::app)
        << kOrigin << "[branch \"main\"]\n\tremote = origin\n\tmerge = refs/heads/main\n";
  }
  const auto repository = git::open_repository(repo);
  ASSERT_TRUE(repository);
  // A remote-tracking ref, a short name without refs/heads/, and null all give no upstream.
  EXPECT_EQ(git::upstream_reference_name(*repository, "refs/remotes/origin/main"), std::nullopt);
  EXPECT_EQ(git::upstream_reference_name(*repository, "main"), std::nullopt);
  EXPECT_EQ(git::upstream_reference_name(*repository, nullptr), std::nullopt);
}

}  // namespace
