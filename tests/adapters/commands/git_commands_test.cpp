// The git commands through the command runner, as the window calls them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/json.hpp"
#include "support/git_sandbox.hpp"
#include "support/test_env.hpp"

namespace {

namespace fs = std::filesystem;
using quelto_app_lib::Json;
using quelto_test::GitSandbox;
using quelto_test::run_command_runner;

// Builds one request line with id, cmd and args.
std::string request(int id, const std::string& cmd, const Json& args) {
  return Json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump();
}

// Answers by id, as async answers may come in any order.
std::map<int, std::string> answers(const std::vector<std::string>& lines) {
  std::map<int, std::string> out;
  for (const auto& line : lines) {
    // The parse is called with exceptions off, so a line that is not JSON does not come back as an
    // object and is skipped. The raw line is kept for exact comparison.
    const auto json = Json::parse(line, nullptr, false);
    if (json.is_object() && json.contains("id")) out[json["id"].get<int>()] = line;
  }
  return out;
}

TEST(GitCommands, FolderOutsideARepositoryAnswersNeutralValues) {
  GitSandbox sandbox;
  // A plain folder inside the sandbox, not a git repository.
  fs::create_directories(sandbox / "plain");
  const auto path = (sandbox / "plain").string();
  const auto result = run_command_runner({
      request(1, "read_project_git", {{"path", path}}),
      request(2, "list_git_branches", {{"path", path}}),
      request(3, "plan_branch_switch", {{"path", path}, {"branch", "main"}, {"fetch", true}}),
      request(4, "switch_branch", {{"path", path}, {"branch", "main"}, {"base", nullptr}}),
  });
  ASSERT_EQ(result.exit_code, 0);
  auto by_id = answers(result.lines);
  // Outside a repository every command succeeds rather than erroring. The answers hold null names,
  // a clean zero status, or a no_repository reason.
  EXPECT_EQ(by_id[1], R"({"id":1,"ok":{"branch":null,"status":{"dirty":false,"ahead":0,"behind":0}}})");
  EXPECT_EQ(by_id[2], R"({"id":2,"ok":{"local":[],"remote":[],"current":null,"root":null}})");
  EXPECT_EQ(by_id[3],
            R"({"id":3,"ok":{"plan":{"kind":"blocked","reason":"no_repository"},"fetch_error":null,"current_branch":null,"repo_root":null}})");
  EXPECT_EQ(by_id[4], R"({"id":4,"ok":{"kind":"skipped","reason":"no_repository"}})");
}

TEST(GitCommands, ReadListPlanAndSwitchARepository) {
  GitSandbox sandbox;
  // work is a clone of an origin. The two commits pushed afterwards leave the clone behind, though
  // it cannot see them until a fetch. side exists only locally.
  const auto work = sandbox.origin_and_clone();
  sandbox.push_commits("main", 2);
  sandbox.git(work, {"branch", "-q", "side"});
  const auto path = work.string();
  // The repository root is reported canonicalised, so it is compared against the canonical path.
  const auto root = fs::canonical(work).string();

  // The plan's fetch brings origin's two commits, the switch fast-forwards, and
  // a later read sees the result.
  const auto result = run_command_runner({
      request(1, "read_project_git", {{"path", path}}),
      request(2, "list_git_branches", {{"path", path}}),
  });
  auto by_id = answers(result.lines);
  // No fetch has happened yet, so behind is still 0 despite the new commits on origin.
  EXPECT_EQ(by_id[1], R"({"id":1,"ok":{"branch":"main","status":{"dirty":false,"ahead":0,"behind":0}}})");
  EXPECT_EQ(by_id[2], R"({"id":2,"ok":{"local":["main","side"],"remote":["main"],"current":"main","root":)" +
                          Json(root).dump() + "}}");

  // Each later step runs in a new runner, so the steps happen in sequence and share only the
  // repository on disk.
  by_id = answers(run_command_runner({request(3, "plan_branch_switch",
                                              {{"path", path}, {"branch", "main"}, {"fetch", true}})})
                      .lines);
  // Already on main, but the fetch found origin ahead, so the plan offers a fast-forward.
  EXPECT_EQ(by_id[3],
            R"({"id":3,"ok":{"plan":{"kind":"already_on","fast_forward":true,"diverged":false},"fetch_error":null,"current_branch":"main","repo_root":)" +
                Json(root).dump() + "}}");

  by_id = answers(
      run_command_runner({request(4, "switch_branch", {{"path", path}, {"branch", "main"}})}).lines);
  // Switching to the current branch needs no checkout, but it does fast-forward.
  EXPECT_EQ(by_id[4],
            R"({"id":4,"ok":{"kind":"updated","branch":"main","checked_out":false,"fast_forwarded":true}})");

  by_id = answers(run_command_runner({request(5, "read_project_git", {{"path", path}})}).lines);
  // After the fast-forward the clone matches origin again.
  EXPECT_EQ(by_id[5], R"({"id":5,"ok":{"branch":"main","status":{"dirty":false,"ahead":0,"behind":0}}})");
}

TEST(GitCommands, ArgumentsAreCheckedInOrder) {
  GitSandbox sandbox;
  const auto path = (sandbox / "plain").string();
  fs::create_directories(path);
  const auto result = run_command_runner({
      request(1, "plan_branch_switch", {{"path", path}, {"branch", "main"}}),
      request(2, "switch_branch", {{"path", path}, {"branch", "main"}, {"base", 5}}),
      request(3, "switch_branch", {{"path", path}, {"branch", "main"}}),
      request(4, "read_project_git", Json::object()),
      request(5, "list_git_branches", {{"path", 1}}),
      request(6, "plan_branch_switch", {{"path", path}, {"fetch", "yes"}}),
  });
  auto by_id = answers(result.lines);
  EXPECT_EQ(by_id[1],
            R"({"id":1,"err":"invalid args `fetch` for command `plan_branch_switch`: command plan_branch_switch missing required key fetch"})");
  EXPECT_EQ(by_id[2],
            R"({"id":2,"err":"invalid args `base` for command `switch_branch`: invalid type: integer `5`, expected a string"})");
  // base may be left out entirely. The command then runs and finds no repository.
  EXPECT_EQ(by_id[3], R"({"id":3,"ok":{"kind":"skipped","reason":"no_repository"}})");
  EXPECT_EQ(by_id[4],
            R"({"id":4,"err":"invalid args `path` for command `read_project_git`: command read_project_git missing required key path"})");
  EXPECT_EQ(by_id[5],
            R"({"id":5,"err":"invalid args `path` for command `list_git_branches`: invalid type: integer `1`, expected a string"})");
  // branch is missing and fetch has the wrong type. Only branch is named, so branch is checked
  // before fetch.
  EXPECT_EQ(by_id[6],
            R"({"id":6,"err":"invalid args `branch` for command `plan_branch_switch`: command plan_branch_switch missing required key branch"})");
}

}  // namespace
