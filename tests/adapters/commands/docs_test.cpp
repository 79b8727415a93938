// The document and tool commands through the command runner, as the page calls them.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "base/json.hpp"
#include "support/loopback_listener.hpp"
#include "support/test_env.hpp"

namespace {

namespace fs = std::filesystem;
using quelto_app_lib::Json;
using quelto_test::TempDir;

// Builds one request line in the same id, cmd, args shape used by the other command tests.
std::string request(int id, const std::string& cmd, Json args) {
  return Json{{"id", id}, {"cmd", cmd}, {"args", std::move(args)}}.dump();
}

// Answers by id and window requests in order.
struct Outcome {
  std::map<int, Json> answers;
  std::vector<Json> windows;
};

// env adds NAME=value entries to the runner's environment. Lines with a window key are collected
// in output order. Lines with an id are keyed by it, the last one winning, and one line may count
// as both.
Outcome run(const std::vector<std::string>& lines, const std::vector<std::string>& env = {}) {
  const auto result = quelto_test::run_command_runner(lines, env);
  EXPECT_EQ(result.exit_code, 0);
  Outcome outcome;
  for (const auto& line : result.lines) {
    const auto json = Json::parse(line);
    if (json.contains("window")) outcome.windows.push_back(json["window"]);
    if (json.contains("id")) outcome.answers[json["id"].get<int>()] = json;
  }
  return outcome;
}

Json ok(Json value) { return Json{{"ok", std::move(value)}}; }
Json err(const std::string& text) { return Json{{"err", text}}; }
// Drops the id so a reply can be compared whole against ok(...) or err(...).
Json reply(const Outcome& outcome, int id) {
  auto answer = outcome.answers.at(id);
  answer.erase("id");
  return answer;
}

TEST(DocsCommands, ReadProjectDoc) {
  TempDir dir;
  quelto_test::write_file(dir / "app" / "README.md", "# App\n");
  const auto app = (dir / "app").string();
  const auto outcome = run({
      request(1, "read_project_doc", {{"path", app}, {"kind", "readme"}}),
      request(2, "read_project_doc", {{"path", app}, {"kind", "changelog"}}),
      request(3, "read_project_doc", {{"path", app}}),
      request(4, "read_project_doc", {{"kind", 5}}),
  });
  EXPECT_EQ(reply(outcome, 1), ok({{"text", "# App\n"}, {"truncated", false}}));
  EXPECT_EQ(reply(outcome, 2), err("No changelog in this project"));
  EXPECT_EQ(reply(outcome, 3), err("invalid args `kind` for command `read_project_doc`: command "
                                   "read_project_doc missing required key kind"));
  EXPECT_EQ(reply(outcome, 4), err("invalid args `path` for command `read_project_doc`: command "
                                   "read_project_doc missing required key path"));
}

TEST(DocsCommands, RenderMarkdown) {
  // An old-style changelog with a setext underline heading and an indented bullet. The expected
  // HTML shows these become an h1 and a list with inline code and a link.
  const std::string changelog = "1.0.0 / 2024-01-02\n==================\n\n  * Fix `x` ([#1](https://example.com/1))\n";
  const auto outcome = run({
      request(1, "render_markdown", {{"text", changelog}}),
      request(2, "render_markdown", {{"text", ""}}),
      request(3, "render_markdown", Json::object()),
      request(4, "render_markdown", {{"text", 5}}),
  });
  EXPECT_EQ(reply(outcome, 1), ok("<h1>1.0.0 / 2024-01-02</h1>\n<ul>\n<li>Fix <code>x</code> (<a "
                                  "href=\"https://example.com/1\">#1</a>)</li>\n</ul>\n"));
  EXPECT_EQ(reply(outcome, 2), ok(""));
  EXPECT_EQ(reply(outcome, 3), err("invalid args `text` for command `render_markdown`: command "
                                   "render_markdown missing required key text"));
  // Only that a non-string text is refused is checked, not the wording of the error.
  EXPECT_EQ(reply(outcome, 4).contains("err"), true);
}

TEST(DocsCommands, RenderMarkdownGivesUpASlowDocumentAndHoldsUpNoOther) {
  std::string slow;
  while (slow.size() < 400'000) slow += "![[]()";
  const auto outcome = quelto_test::run_command_runner({
      request(1, "render_markdown", {{"text", slow}}),
      request(2, "render_markdown", {{"text", slow}}),
      request(3, "render_markdown", {{"text", "# Fast"}}),
  });
  // Answers are written as they come.
  std::vector<Json> answers;
  // Answers are kept in output order rather than keyed by id, because the order is what this test
  // checks.
  for (const auto& line : outcome.lines) {
    if (auto json = Json::parse(line); json.contains("id")) answers.push_back(std::move(json));
  }
  ASSERT_EQ(answers.size(), 3u);
  // The fast request, sent last, is answered first, so the two slow renders did not block it.
  EXPECT_EQ(answers[0], Json::parse(R"({"id":3,"ok":"<h1>Fast</h1>\n"})"));
  for (const auto& slow_answer : {answers[1], answers[2]})
    EXPECT_EQ(slow_answer["ok"], nullptr) << slow_answer;
}

TEST(DocsCommands, OpenDocWindow) {
  const auto window = [](const char* project, const char* title, const char* url, const char* kind) {
    return Json{{"projectId", project}, {"title", title}, {"url", url}, {"kind", kind}};
  };
  const auto outcome = run({
      request(1, "open_doc_window", window("shop", "Shop Storybook", "http://localhost:6006", "storybook")),
      request(2, "open_doc_window",
              window("shop", "Shop Storybook", "http://127.1:6007/?path=/x", "storybook")),
      request(3, "open_doc_window", window("web app::ui", "API", "https://localhost:8443/docs", "swagger")),
      request(4, "open_doc_window", window("shop", "Shop", "http://10.0.0.5:6006/", "swagger")),
      request(5, "open_doc_window", window("shop", "Shop", "", "swagger")),
      request(6, "open_doc_window", Json{{"projectId", "shop"}, {"url", "http://localhost/"}}),
  });
  // Local http and https URLs are accepted, including the short 127.1 host and a project id with
  // spaces and colons.
  for (int id : {1, 2, 3}) EXPECT_EQ(reply(outcome, id), ok(nullptr)) << id;
  EXPECT_EQ(reply(outcome, 4), err("Only a local http URL can be opened"));
  // An empty URL fails in URL parsing itself, and the parser's message is passed through
  // unchanged.
  EXPECT_EQ(reply(outcome, 5), err("relative URL without a base"));
  EXPECT_EQ(reply(outcome, 6), err("invalid args `title` for command `open_doc_window`: command "
                                   "open_doc_window missing required key title"));
  // Only the three accepted requests produce window lines, in request order.
  ASSERT_EQ(outcome.windows.size(), 3u);
  // The URL gains a trailing slash, the label is built from the kind and project id, and the
  // window gets a fixed size.
  EXPECT_EQ(outcome.windows[0], Json::parse(R"({"label":"story-shop","url":"http://localhost:6006/",
      "title":"Shop Storybook","width":1180,"height":780})"));
  // A second Storybook request for the same project gets the same label, and 127.1 is written out
  // as 127.0.0.1.
  EXPECT_EQ(outcome.windows[1]["label"], "story-shop");
  EXPECT_EQ(outcome.windows[1]["url"], "http://127.0.0.1:6007/?path=/x");
  // Swagger windows use the api- prefix. Each space and colon in the project id becomes a dash, so
  // "web app::ui" gives web-app--ui.
  EXPECT_EQ(outcome.windows[2]["label"], "api-web-app--ui");
}

TEST(DocsCommands, OpenStorybook) {
  TempDir dir;
  // busy holds a port that is already taken. free_port is one that nothing listens on.
  quelto_test::LoopbackListener busy;
  const auto free_port = quelto_test::unused_port();
  // Prints its address the way Storybook does, then serves until stopped.
  quelto_test::write_script(dir / "storybook.sh",
                            fmt::format(R"(echo $$ > '{}'
echo "$@" > '{}'
echo "  Local:            http://localhost:{}/"
exec sleep 30
)",
                                        (dir / "pid").string(), (dir / "args").string(), free_port));
  // The script records its pid and its arguments, prints a Storybook-style Local line for the free
  // port, then sleeps so the process stays up.
  const auto command = "/bin/sh " + (dir / "storybook.sh").string();
  const auto open = [&](const char* id, std::uint16_t port) {
    return Json{{"projectId", id}, {"path", dir.path().string()}, {"command", command}, {"port", port}};
  };
  // 70000 is set after the object is built because the helper only takes a 16-bit port.
  auto with_bad_port = open("c", 0);
  with_bad_port["port"] = 70000;
  const auto outcome = run({
      request(1, "open_storybook", open("a", busy.port())),
      request(2, "open_storybook", open("b", free_port)),
      request(3, "open_storybook", with_bad_port),
  });
  std::ifstream pid_file(dir / "pid");
  int pid = 0;
  // Stops the script that the free-port request left running. If the script never ran, there is no
  // pid file and nothing is killed.
  if (pid_file >> pid) ::kill(pid, SIGKILL);

  EXPECT_EQ(reply(outcome, 1), ok(fmt::format("http://127.0.0.1:{}", busy.port())));
  EXPECT_EQ(reply(outcome, 2), ok(fmt::format("http://localhost:{}/", free_port)));
  EXPECT_EQ(reply(outcome, 3)["err"].get<std::string>().rfind(
                "invalid args `port` for command `open_storybook`: ", 0),
            0u);
  std::ifstream args(dir / "args");
  std::string line;
  std::getline(args, line);
  // The recorded arguments show the command passes --no-open to the Storybook command.
  EXPECT_EQ(line, "--no-open");
}

TEST(DocsCommands, OpenInEditor) {
  TempDir dir;
  // The folder name contains a shell command substitution. The end of the test checks that it was
  // never run.
  const auto folder = dir / "a$(touch pwned)b";
  fs::create_directories(folder);
  // The editor stub writes each argument it receives on its own line to the args file.
  quelto_test::write_script(dir / "editor.sh",
                            fmt::format("printf '%s\\n' \"$@\" > '{}'\n", (dir / "args").string()));
  // SHELL points at bash, so the substitution in the folder name would run if the path ever
  // reached a shell as text.
  const auto outcome = run(
      {
          request(1, "open_in_editor",
                  {{"path", folder.string()}, {"command", (dir / "editor.sh").string()}}),
          request(2, "open_in_editor", {{"path", folder.string()}, {"command", "quelto-no-such-editor ."}}),
          request(3, "open_in_editor", {{"path", (dir / "editor.sh").string()}, {"command", "code"}}),
          request(4, "open_in_editor", {{"path", folder.string()}, {"command", "  "}}),
          request(5, "open_in_editor", {{"path", folder.string()}}),
      },
      {"SHELL=/bin/bash"});
  EXPECT_EQ(reply(outcome, 1), ok(nullptr));
  // A missing program is reported by the first word of the command.
  EXPECT_EQ(reply(outcome, 2),
            err("Could not find `quelto-no-such-editor`. Check the editor command in Settings."));
  EXPECT_EQ(reply(outcome, 3), err((dir / "editor.sh").string() + " is not a folder"));
  EXPECT_EQ(reply(outcome, 4), err("Set an editor command in Settings"));
  EXPECT_EQ(reply(outcome, 5), err("invalid args `command` for command `open_in_editor`: command "
                                   "open_in_editor missing required key command"));
  std::ifstream args(dir / "args");
  std::string recorded((std::istreambuf_iterator<char>(args)), {});
  // Exactly one argument reaches the editor: the folder path as given.
  EXPECT_EQ(recorded, folder.string() + "\n");
  // There is no pwned file anywhere, so the folder name was passed literally and not interpreted.
  EXPECT_FALSE(fs::exists(folder / "pwned") || fs::exists(dir / "pwned"));
}

}  // namespace
