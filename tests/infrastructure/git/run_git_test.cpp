/*
 * Tests git::run_git against a shell script placed as git first on PATH, so each case controls the
 * exit status, the output and any signal. Success means only a normal exit with status zero.
 * Otherwise the error is the trimmed standard error, then the standard output, then a generic
 * message naming the command. Further cases check that large output on both pipes is read, that
 * the child runs in the folder with the repository-locating variables removed, that a time limit
 * stops it and that a start failure is reported.
 */
#include "infrastructure/git/run_git.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "support/git_sandbox.hpp"
#include "support/test_env.hpp"

namespace {

namespace git = quelto_app_lib::infrastructure::git;
using quelto_test::ScopedEnv;
using quelto_test::TempDir;
using quelto_test::write_script;

// A stand-in `git` first on PATH.
class RunGit : public ::testing::Test {
 protected:
  void SetUp() override { m_env.put_first_on_path(m_bin); }
  void stand_in(const std::string& body) { write_script(m_dir / "bin/git", body); }
  std::filesystem::path folder() const { return m_dir.path(); }

  TempDir m_dir;
  // Built from m_dir, which is declared before it and so already exists when this initializer
  // runs.
  std::filesystem::path m_bin = m_dir / "bin";
  ScopedEnv m_env;
};

struct ContractCase {
  const char* name;
  std::string script;
  std::expected<void, std::string> expected;
};

TEST_F(RunGit, SuccessIsANormalExitWithStatusZero) {
  const ContractCase cases[] = {
      {"success, output dropped", "echo out; echo err >&2; exit 0\n", {}},
      {"silent failure", "exit 3\n", std::unexpected("git checkout feature failed")},
      {"standard error, trimmed", "echo out; printf '\\n  not a branch \\n\\n' >&2; exit 1\n",
       std::unexpected("not a branch")},
      {"standard output when standard error is blank", "echo '  only out '; echo '  ' >&2; exit 1\n",
       std::unexpected("only out")},
      {"invalid UTF-8 replaced", "printf 'bad \\377 byte' >&2; exit 1\n",
       std::unexpected("bad \xEF\xBF\xBD byte")},
      {"killed by a signal", "kill -KILL $$\n", std::unexpected("git checkout feature failed")},
      {"killed after writing", "echo partial >&2; kill -TERM $$\n", std::unexpected("partial")},
  };
  // The same script path is rewritten for each case before run_git is called with checkout
  // feature.
  for (const auto& c : cases) {
    stand_in(c.script);
    EXPECT_EQ(git::run_git(folder(), {"checkout", "feature"}), c.expected) << c.name;
  }
}

// One mebibyte goes to each pipe and the script exits with its first argument. "0" succeeds and
// "1" fails with the whole standard error as the message, which works only if both pipes are read
// while the child runs.
TEST_F(RunGit, DrainsAMegabyteOnEachPipe) {
  stand_in("head -c 1048576 /dev/zero | tr '\\0' o\nhead -c 1048576 /dev/zero | tr '\\0' e >&2\n"
           "exit \"$1\"\n");
  EXPECT_TRUE(git::run_git(folder(), {"0"}));
  const auto failed = git::run_git(folder(), {"1"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), std::string(1048576, 'e'));
}

TEST_F(RunGit, RunsInTheFolderWithItsOwnEnvironment) {
  stand_in(
      "pwd >&2; cat >&2; echo \"prompt=$GIT_TERMINAL_PROMPT\" >&2\n"
      "for v in GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_OBJECT_DIRECTORY "
      "GIT_ALTERNATE_OBJECT_DIRECTORIES GIT_COMMON_DIR GIT_NAMESPACE; do\n"
      "  eval \"test -n \\\"\\${$v+x}\\\"\" && echo \"$v is set\" >&2\n"
      "done\n"
      "echo \"extra=$EXTRA kept=$KEPT args=$*\" >&2; exit 1\n");
  // Each repository-locating variable is set in the parent, so any that reached the child would
  // print an "is set" line.
  for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",
                           "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_COMMON_DIR", "GIT_NAMESPACE"}) {
    m_env.set(name, "/elsewhere");
  }
  m_env.set("KEPT", "yes");
  git::GitRunOptions options;
  options.environment = {{"EXTRA", "1"}};
  // The script's standard error comes back as the message: the canonical folder, then no "is set"
  // line, the prompt disabled, EXTRA added, KEPT inherited and the arguments unchanged.
  const auto result = git::run_git(folder(), {"fetch", "--prune", "origin"}, options);
  ASSERT_FALSE(result);
  // Standard input is empty, so `cat` ends at once.
  EXPECT_EQ(result.error(), std::filesystem::canonical(folder()).string() +
                                "\nprompt=0\nextra=1 kept=yes args=fetch --prune origin");
}

TEST_F(RunGit, StopsAChildThatOutlivesTheTimeLimit) {
  // The script sleeps far past the 300 ms limit. The message reports the stop and the limit rather
  // than the "started" line already written.
  stand_in("echo started >&2; sleep 30\n");
  git::GitRunOptions options;
  options.time_limit = std::chrono::milliseconds(300);
  const auto result = git::run_git(folder(), {"fetch", "--prune", "origin"}, options);
  EXPECT_EQ(result, std::unexpected("git fetch --prune origin was stopped after 300 ms"));
}

TEST_F(RunGit, ReportsAProgramThatCannotBeStarted) {
  m_env.set("PATH", m_bin.string());  // holds no git
  // The start failure comes back as the system's error text.
  EXPECT_EQ(git::run_git(folder(), {"status"}), std::unexpected("No such file or directory"));
}

}  // namespace
