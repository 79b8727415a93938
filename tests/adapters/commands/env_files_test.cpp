/*
 * Runs the environment-file commands in one batch through the command runner and compares every
 * output line, in order, with expected JSON text. Requests 2 and 3 change the .env file, so
 * request 3 sees the B that request 2 added. The remaining requests cover an unknown project type,
 * a missing type, a non-string value and a file outside the project's environment files.
 */
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "support/test_env.hpp"

namespace {

using quelto_app_lib::Json;
using quelto_test::write_file;

std::string request(int id, const std::string& cmd, const Json& args) {
  return Json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump();
}

TEST(EnvFileCommands, ThroughTheCommandRunner) {
  quelto_test::TempDir tmp;
  const auto project = tmp.path().string();
  write_file(tmp / ".env", "A=1\n");
  // A truncated JSON file. The listing still returns it, with no variables and the parse error
  // attached.
  write_file(tmp / "env.json", "{");
  // For Flutter the listing holds both .env and env.json, labelled Dart define. The other requests
  // use Rust and edit .env.
  const auto result = quelto_test::run_command_runner({
      request(1, "list_project_env", {{"path", project}, {"projectType", "Flutter"}}),
      request(2, "save_project_env",
              {{"path", project}, {"projectType", "Rust"}, {"file", ".env"}, {"key", "B"}, {"value", "x y"}}),
      request(3, "delete_project_env",
              {{"path", project}, {"projectType", "Rust"}, {"file", ".env"}, {"key", "A"}}),
      request(4, "list_project_env", {{"path", project}, {"projectType", "springboot"}}),
      request(5, "list_project_env", {{"path", project}}),
      request(6, "save_project_env",
              {{"path", project}, {"projectType", "Rust"}, {"file", ".env"}, {"key", "B"}, {"value", 1}}),
      request(7, "delete_project_env",
              {{"path", project}, {"projectType", "Rust"}, {"file", "/etc/x"}, {"key", "A"}}),
  });
  ASSERT_EQ(result.exit_code, 0);
  const std::vector<std::string> expected = {
      R"({"id":1,"ok":[{"path":".env","format":"dotenv","label":".env","variables":[{"key":"A","value":"1"}]},)"
      R"({"path":"env.json","format":"json","label":"Dart define","variables":[],"error":"EOF while parsing an object at line 1 column 1"}]})",
      R"({"id":2,"ok":{"path":".env","format":"dotenv","label":".env","variables":[{"key":"A","value":"1"},{"key":"B","value":"x y"}]}})",
      R"({"id":3,"ok":{"path":".env","format":"dotenv","label":".env","variables":[{"key":"B","value":"x y"}]}})",
      R"({"id":4,"err":"Unknown project type springboot"})",
      R"({"id":5,"err":"invalid args `projectType` for command `list_project_env`: command list_project_env missing required key projectType"})",
      R"({"id":6,"err":"invalid args `value` for command `save_project_env`: invalid type: integer `1`, expected a string"})",
      R"({"id":7,"err":"This file is not an environment file for the project"})",
  };
  // The lines are compared as exact strings, so both key order and answer order matter.
  EXPECT_EQ(result.lines, expected);
}

}  // namespace
