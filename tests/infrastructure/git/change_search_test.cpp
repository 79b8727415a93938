/*
 * Checks git::find_change against a reference answer built from a full libgit2 status list, over
 * many working-tree changes, path prefixes and search limits. Each scenario starts from the same
 * committed tree, applies one change, opens the repository and compares the search with
 * dirty_by_status_list for every prefix under both limit settings. Further tests cover three
 * cases: an untracked folder reported as one entry above the prefix, an unborn branch, and a bare
 * repository, where the search gives no answer (nullopt).
 */
#include "infrastructure/git/change_search.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "domain/text/utf8.hpp"
#include "infrastructure/git/repository.hpp"
#include "support/git_sandbox.hpp"
#include "support/test_env.hpp"

namespace {

namespace git = quelto_app_lib::infrastructure::git;
namespace fs = std::filesystem;
using quelto_test::GitSandbox;
using quelto_test::write_file;

// The answer of a full status list walked entry by entry: what the search
// must always agree with.
bool dirty_by_status_list(const git::Repository& repository, const std::optional<std::string>& prefix) {
  // Index and work-tree changes are both listed, and untracked files are included so new files
  // count as changes.
  git_status_options options;
  git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION);
  options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
  options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED;
  git_status_list* list = nullptr;
  // If the list cannot be built, the reference answer is false.
  if (git_status_list_new(&list, repository.get(), &options) != 0) return false;
  bool dirty = false;
  // The walk stops at the first matching entry; a prefix check that gives false leaves dirty false
  // and the walk goes on.
  for (std::size_t i = 0; i < git_status_list_entrycount(list) && !dirty; ++i) {
    const git_status_entry* entry = git_status_byindex(list, i);
    // An entry counts only if its status has a bit inside the mask and it is not ignored.
    if ((entry->status & 0xcf9f) == 0 || (entry->status & GIT_STATUS_IGNORED) != 0) continue;
    if (!prefix) {
      dirty = true;
      continue;
    }
    // Staged changes take their path from the head-to-index delta, others from the
    // index-to-workdir delta; in both cases the old path is compared.
    const git_diff_delta* delta = entry->head_to_index ? entry->head_to_index : entry->index_to_workdir;
    const std::string_view path = delta->old_file.path;
    // A path that is not valid UTF-8 never matches a prefix.
    if (!quelto_app_lib::domain::text::is_valid_utf8(path)) continue;
    // The prefix must end at a path boundary. For "apps/web", "apps/web/src/a.ts" matches but
    // "apps/web2/a.ts" does not, since its next character is '2'. For "apps", the untracked folder
    // entry "apps/" matches because character 4 is '/'.
    dirty = path.starts_with(*prefix) && (path.size() == prefix->size() || path[prefix->size()] == '/');
  }
  git_status_list_free(list);
  return dirty;
}

using Change = std::function<void(GitSandbox&, const fs::path& repo)>;

// Writes text to a file in the work tree, creating its folders, so a tracked path becomes modified
// and a new path becomes untracked.
Change edit(std::string file, std::string text = "changed\n") {
  return [file, text](GitSandbox&, const fs::path& repo) { write_file(repo / file, text); };
}

// Runs each git command in the given order inside the repository.
Change run(std::vector<std::vector<std::string>> commands) {
  return [commands](GitSandbox& sandbox, const fs::path& repo) {
    for (const auto& command : commands) sandbox.git(repo, command);
  };
}

TEST(FindChange, AgreesWithTheFullStatusListAtEveryPrefix) {
  const std::pair<const char*, Change> changes[] = {
      {"clean", [](GitSandbox&, const fs::path&) {}},
      {"modified", edit("apps/web/src/a.ts")},
      {"modified sibling", edit("apps/web2/a.ts")},
      {"untracked file", edit("apps/web/b.ts")},
      {"untracked folder", edit("apps/web/new/deep/x.ts")},
      {"untracked top folder", edit("tools/x/y.ts")},
      {"ignored", edit("apps/web/debug.log")},
      {"folder of ignored files", edit("apps/web/logs/a.log")},
      {"empty folder",
       [](GitSandbox&, const fs::path& repo) { fs::create_directories(repo / "apps/web/empty"); }},
      {"untracked file at the top", edit("notes.txt")},
      {"nested repository",
       [](GitSandbox& s, const fs::path& repo) {
         s.git(repo, {"init", "-q", "apps/web/inner"});
         write_file(repo / "apps/web/inner/x.ts", "x\n");
       }},
      {"staged deletion", run({{"rm", "-q", "apps/web/src/a.ts"}})},
      {"staged folder deletion", run({{"rm", "-q", "-r", "apps/web2"}})},
      {"deleted on disk", [](GitSandbox&, const fs::path& repo) { fs::remove(repo / "apps/web/src/a.ts"); }},
      {"staged only",
       [](GitSandbox& s, const fs::path& repo) {
         write_file(repo / "apps/web/src/a.ts", "staged\n");
         s.git(repo, {"add", "apps/web/src/a.ts"});
         write_file(repo / "apps/web/src/a.ts", "a\n");
       }},
      {"type change",
       [](GitSandbox&, const fs::path& repo) {
         fs::remove(repo / "apps/web/package.json");
         fs::create_symlink("src/a.ts", repo / "apps/web/package.json");
       }},
      {"conflict",
       [](GitSandbox& s, const fs::path& repo) {
         s.git(repo, {"checkout", "-q", "-b", "other"});
         s.commit_file(repo, "apps/web/src/a.ts", "other\n");
         s.git(repo, {"checkout", "-q", "main"});
         s.commit_file(repo, "apps/web/src/a.ts", "main\n");
         s.try_git(repo, {"merge", "-q", "other"});
       }},
  };
  const std::optional<std::string> prefixes[] = {
      std::nullopt,    "apps",           "apps/web",       "apps/web2",    "apps/web/src",
      "apps/web/new",  "README.md",      "tools",          "tools/x/y.ts", "missing/folder",
      "apps/web/logs", "apps/web/empty", "apps/web/inner", "notes.txt"};
  // The empty braces give the default limits and the second setting has parallel_entries 1 and
  // max_threads 3; both must agree with the reference.
  const git::SearchLimits limits[] = {{}, {.parallel_entries = 1, .max_threads = 3}};

  // Each change gets a fresh sandbox, so no change leaks into the next scenario.
  for (const auto& [name, change] : changes) {
    GitSandbox sandbox;
    const auto repo = sandbox.init("repo");
    write_file(repo / ".gitignore", "*.log\n");
    write_file(repo / "README.md", "readme\n");
    write_file(repo / "apps/web/package.json", "{}\n");
    write_file(repo / "apps/web/src/a.ts", "a\n");
    write_file(repo / "apps/web2/a.ts", "a2\n");
    // Committing .gitignore too keeps the clean scenario clean, and the *.log rule makes the log
    // files in the ignored scenarios produce only ignored entries.
    sandbox.git(repo, {"add", "-A"});
    sandbox.git(repo, {"commit", "-q", "-m", "apps"});
    change(sandbox, repo);
    // The repository is opened after the change, and the expected answer is computed once per
    // prefix and shared by both limit settings.
    const auto repository = git::open_repository(repo);
    ASSERT_TRUE(repository);
    for (const auto& prefix : prefixes) {
      const bool expected = dirty_by_status_list(*repository, prefix);
      for (const auto& limit : limits) {
        EXPECT_EQ(git::find_change(*repository, prefix, limit), expected)
            << name << ", prefix " << prefix.value_or("(none)") << ", threads " << limit.max_threads;
      }
    }
  }
}

// With only README.md committed, apps/web/a.ts shows up as the single untracked entry "apps/", so
// the prefix apps/web finds nothing while apps does.
TEST(FindChange, AnUntrackedParentStaysOneEntry) {
  GitSandbox sandbox;
  const auto repo = sandbox.init("repo");
  sandbox.commit_file(repo, "README.md", "readme\n");
  write_file(repo / "apps/web/a.ts", "a\n");
  const auto repository = git::open_repository(repo);
  ASSERT_TRUE(repository);
  // The positional {1, 3} fills parallel_entries and max_threads in declaration order, giving the
  // same pair as the designated form in the test above.
  for (const git::SearchLimits& limit : {git::SearchLimits{}, git::SearchLimits{1, 3}}) {
    EXPECT_EQ(git::find_change(*repository, "apps/web", limit), false);
    EXPECT_EQ(git::find_change(*repository, "apps", limit), true);
  }
}

// A repository with no commits still reports an untracked file and, once that file is staged,
// finds it with its own path as the prefix.
TEST(FindChange, UnbornBranchAndBareRepository) {
  GitSandbox sandbox;
  const auto fresh = sandbox.init("fresh");
  write_file(fresh / "a.txt", "a\n");
  auto repository = git::open_repository(fresh);
  ASSERT_TRUE(repository);
  EXPECT_EQ(git::find_change(*repository, std::nullopt), true);
  sandbox.git(fresh, {"add", "a.txt"});
  // The repository is opened again after staging, before the prefix search.
  repository = git::open_repository(fresh);
  EXPECT_EQ(git::find_change(*repository, "a.txt", {1, 2}), true);

  sandbox.origin_and_clone();
  repository = git::open_repository(sandbox / "origin.git");
  ASSERT_TRUE(repository);
  // origin.git is bare, so the search returns nullopt rather than true or false.
  EXPECT_EQ(git::find_change(*repository, std::nullopt), std::nullopt);
}

}  // namespace
