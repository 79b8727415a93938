/*
 * Drives the catalogue commands (folder scan, project inspection and code-workspace import)
 * through the command runner as one batch of JSON request lines, then checks each reply by its id.
 * The answers helper parses every output line, keeps only the objects that carry an id, and fails
 * the test if the runner exits non-zero. The request helper writes each line with id, cmd and
 * args.
 */
#include <gtest/gtest.h>

#include <map>

#include "domain/json_reader.hpp"
#include "support/fixture_tree.hpp"

namespace {

using quelto_app_lib::Json;

// The runner's answers by request id.
std::map<int, Json> answers(const std::vector<std::string>& requests) {
  const auto result = quelto_test::run_command_runner(requests);
  EXPECT_EQ(result.exit_code, 0);
  std::map<int, Json> out;
  for (const auto& line : result.lines) {
    const auto json = quelto_app_lib::domain::json_reader::parse(line);
    // Lines that do not parse or have no id, such as notices, are dropped. A repeated id keeps the
    // last line.
    if (json && json->contains("id")) out[(*json)["id"].get<int>()] = *json;
  }
  return out;
}

std::string request(int id, std::string_view command, const Json& args) {
  Json line = Json::object();
  line["id"] = id;
  line["cmd"] = command;
  line["args"] = args;
  return line.dump();
}

TEST(CatalogueCommands, AnswerThroughTheCommandBridge) {
  quelto_test::TempDir dir;
  // The tree holds one recognisable project and one empty folder that the scan reports as skipped.
  // It also holds a workspace file with a trailing comma in its folders array, which is still
  // read, and one whose folders list has a bare string where an object is expected.
  quelto_test::make_tree(dir.path(), {{"ws/app/package.json", R"({"scripts":{"storybook":"sb"}})"},
                                      {"ws/empty/", ""},
                                      {"ws/w.code-workspace", "{\"folders\": [{\"path\": \"app\"},]}"},
                                      {"ws/bad.code-workspace", "{\"folders\": [\n\"app\"]}"}});
  const auto ws = (dir / "ws").string();
  const auto replies = answers({
      request(1, "scan_folder", {{"path", ws}}),
      request(2, "inspect_project", {{"path", ws + "/app"}}),
      request(3, "inspect_project", {{"path", ws + "/app/package.json"}}),
      request(4, "inspect_project", {{"path", "/"}}),
      request(5, "import_code_workspace", {{"path", ws + "/w.code-workspace"}}),
      request(6, "import_code_workspace", {{"path", ws + "/bad.code-workspace"}}),
      request(7, "scan_folder", {{"path", ws + "/nope"}}),
      request(8, "scan_folder", Json::object()),
  });
  // Every request, including the failing ones, must produce exactly one answer under its own id.
  ASSERT_EQ(replies.size(), 8u);

  const auto& scan = replies.at(1)["ok"];
  EXPECT_EQ(scan["projects"].size(), 1u);
  EXPECT_EQ(
      scan["skipped"].dump(),
      R"([{"name":"empty","reason":"No angular.json, package.json, pom.xml, build.gradle(.kts), Cargo.toml, go.mod or pubspec.yaml"}])");
  EXPECT_EQ(scan["root_is_project"], false);

  const auto& project = replies.at(2)["ok"];
  std::vector<std::string> keys;
  for (const auto& [key, value] : project.items()) keys.push_back(key);
  // The keys are compared in order, so the member order of the serialised project is part of what
  // is checked.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "path", "project_type", "default_command",
                                            "git_branch", "status", "docs", "git"}));
  EXPECT_EQ(project["path"], ws + "/app");
  EXPECT_EQ(project["docs"]["storybook_command"], "npm run storybook");
  EXPECT_EQ(project["git"].dump(), R"({"dirty":false,"ahead":0,"behind":0})");

  // A path to a file inside the project is refused, because inspection wants the folder itself.
  EXPECT_EQ(replies.at(3)["err"], "Choose a project folder");
  // The filesystem root holds none of the marker files, so it is not taken for a project.
  EXPECT_EQ(replies.at(4)["err"], "This folder is not a recognized project");
  EXPECT_EQ(replies.at(5)["ok"]["projects"][0]["id"], "app");
  EXPECT_EQ(replies.at(6)["err"],
            "Could not read bad.code-workspace: line 2: invalid type: string \"app\", expected "
            "struct WorkspaceFolder");
  EXPECT_EQ(replies.at(7)["err"], "No such file or directory");
  // When path is absent, argument decoding fails before the command runs, and the message names
  // both the key and the command.
  EXPECT_EQ(replies.at(8)["err"],
            "invalid args `path` for command `scan_folder`: command scan_folder missing required key path");
}

}  // namespace
