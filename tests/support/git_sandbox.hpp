#pragma once

// Real git repositories for tests, made with the git tool under a home of their
// own, with a fixed identity and fixed commit dates.
#include <git2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "infrastructure/process/spawn.hpp"
#include "support/test_env.hpp"

namespace quelto_test {

// Sets process environment variables and puts the old values back when it goes.
// Only for single-threaded test code.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
  // Puts `dir` first on PATH, e.g. for a stand-in program.
  void put_first_on_path(const std::filesystem::path& dir) {
    const char* path = std::getenv("PATH");
    set("PATH", dir.string() + ":" + (path ? path : ""));
  }

  void set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

class GitSandbox {
 public:
  // The process itself also gets the sandbox home, so git children started by
  // the code under test and libgit2 never read the user's configuration.
  GitSandbox() : m_home(m_dir.path() / "home") {
    std::filesystem::create_directories(m_home);
    m_env.set("HOME", m_home.string());
    m_env.set("XDG_CONFIG_HOME", (m_home / ".config").string());
    m_env.set("GIT_CONFIG_NOSYSTEM", "1");
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",
                             "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_COMMON_DIR", "GIT_NAMESPACE",
                             "GIT_SSH_COMMAND", "GIT_SSH", "GIT_CONFIG_GLOBAL", "GIT_CONFIG"}) {
      m_env.set(name, std::nullopt);
    }
    for (const auto level : {GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_GLOBAL,
                             GIT_CONFIG_LEVEL_PROGRAMDATA}) {
      git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, m_home.c_str());
    }
  }
  ~GitSandbox() {
    for (const auto level : {GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_GLOBAL,
                             GIT_CONFIG_LEVEL_PROGRAMDATA}) {
      git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, nullptr);
    }
  }
  GitSandbox(const GitSandbox&) = delete;
  GitSandbox& operator=(const GitSandbox&) = delete;

  const std::filesystem::path& root() const { return m_dir.path(); }
  std::filesystem::path operator/(const std::string& name) const { return m_dir.path() / name; }

  // Runs git in `where`; a failure fails the test. Returns standard output
  // with the last newline removed.
  std::string git(const std::filesystem::path& where, const std::vector<std::string>& args) {
    auto result = try_git(where, args);
    if (!result.ok) {
      ADD_FAILURE() << "git " << join(args) << " failed in " << where << ": " << result.err;
    }
    return result.out;
  }

  struct GitResult {
    bool ok = false;
    std::string out;
    std::string err;
  };

  // Runs git in `where` and reports how it went, for steps that are meant to fail.
  GitResult try_git(const std::filesystem::path& where, const std::vector<std::string>& args) {
    namespace process = quelto_app_lib::infrastructure::process;
    process::SpawnOptions options;
    options.argv = {m_git};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.working_dir = where;
    // Every commit gets its own minute, so histories are the same on every run.
    const std::string date = std::to_string(1577836800 + 60 * m_clock++) + " +0000";
    options.environment = {{"GIT_AUTHOR_NAME", "Test Author"},
                           {"GIT_AUTHOR_EMAIL", "author@example.invalid"},
                           {"GIT_AUTHOR_DATE", date},
                           {"GIT_COMMITTER_NAME", "Test Committer"},
                           {"GIT_COMMITTER_EMAIL", "committer@example.invalid"},
                           {"GIT_COMMITTER_DATE", date},
                           {"GIT_TERMINAL_PROMPT", "0"},
                           {"GIT_EDITOR", "true"},
                           {"LC_ALL", "C"}};
    options.time_limit = std::chrono::seconds(60);
    GitResult result;
    const auto done = process::run(options);
    if (!done) {
      result.err = done.error();
      return result;
    }
    result.ok = done->status.success();
    result.out = done->out;
    result.err = done->err;
    if (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
    return result;
  }

  // A new repository with branch main and no commits.
  std::filesystem::path init(const std::string& name) {
    const auto path = root() / name;
    std::filesystem::create_directories(path);
    git(path, {"init", "-q", "-b", "main"});
    return path;
  }

  // Writes a file (relative to the repository), stages it and commits.
  void commit_file(const std::filesystem::path& repo, const std::string& file,
                   const std::string& content, const std::string& message = "change") {
    write_file(repo / file, content);
    git(repo, {"add", "--", file});
    git(repo, {"commit", "-q", "-m", message});
  }

  // A repository `name` in which `file` was changed both on main and on the
  // branch topic since their common commit, so merging them conflicts; main is
  // checked out.
  std::filesystem::path conflicting_branches(const std::string& name, const std::string& file) {
    const auto repo = init(name);
    commit_file(repo, file, "base\n", "base");
    git(repo, {"checkout", "-q", "-b", "topic"});
    commit_file(repo, file, "topic\n", "topic");
    git(repo, {"checkout", "-q", "main"});
    commit_file(repo, file, "main\n", "main");
    return repo;
  }

  // A bare repository "origin.git" whose main holds one commit, and a clone of
  // it named `clone` that tracks origin/main.
  std::filesystem::path origin_and_clone(const std::string& clone = "work") {
    const auto seed = init("seed");
    commit_file(seed, "README.md", "hello\n", "first");
    git(root(), {"clone", "-q", "--bare", seed.string(), (root() / "origin.git").string()});
    return clone_origin(clone);
  }

  std::filesystem::path clone_origin(const std::string& name) {
    git(root(), {"clone", "-q", (root() / "origin.git").string(), (root() / name).string()});
    return root() / name;
  }

  // Commits `count` times on `branch` in a second clone and pushes them to origin.
  void push_commits(const std::string& branch, int count) {
    const auto pusher = root() / "pusher";
    if (!std::filesystem::exists(pusher)) clone_origin("pusher");
    git(pusher, {"fetch", "-q", "origin"});
    if (try_git(pusher, {"rev-parse", "--verify", "-q", "refs/remotes/origin/" + branch}).ok) {
      git(pusher, {"checkout", "-q", "-B", branch, "origin/" + branch});
    } else {
      git(pusher, {"checkout", "-q", "-B", branch});
    }
    for (int i = 0; i < count; ++i) {
      commit_file(pusher, "pushed-" + branch + ".txt", std::to_string(m_clock) + "\n", "pushed");
    }
    git(pusher, {"push", "-q", "origin", branch});
  }

  std::string rev(const std::filesystem::path& repo, const std::string& revision) {
    return git(repo, {"rev-parse", revision});
  }

 private:
  static std::string find_git() {
    const char* path = std::getenv("PATH");
    const auto found = quelto_app_lib::infrastructure::process::find_program("git", path ? path : "");
    return found ? found->string() : "git";
  }

  static std::string join(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) out += (out.empty() ? "" : " ") + a;
    return out;
  }

  // The real git, found before any test puts a stand-in first on PATH.
  std::string m_git = find_git();
  TempDir m_dir;
  std::filesystem::path m_home;
  ScopedEnv m_env;
  int m_clock = 0;
};

}  // namespace quelto_test
