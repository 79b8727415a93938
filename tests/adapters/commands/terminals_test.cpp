// Real bash and zsh sessions driven through the command runner.
#include "adapters/commands/terminals.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/listeners.hpp"
#include "support/runner_session.hpp"

namespace {

using quelto_test::Json;
using quelto_test::RunnerSession;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

Json ok(const Json& answer) {
  EXPECT_TRUE(answer.contains("ok")) << answer.dump();
  return answer.value("ok", Json());
}

std::vector<std::string> runner_env(const std::string& shell) {
  if (shell == "bash") return {"QUELTO_RUNNER_SHELL=bash"};
  return {};
}

Json start_args(const std::string& id, const std::string& command, const fs::path& path,
                std::uint16_t preferred, const std::string& kind = "Node") {
  return Json{{"projectId", id}, {"projectName", "Shop"}, {"projectType", kind},
              {"command", command}, {"path", path.string()}, {"preferred", preferred}};
}

// Indexes of the lines that are events of that name for the session.
std::vector<std::size_t> event_lines(const std::vector<Json>& lines, const std::string& event,
                                     const std::string& session) {
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].value("event", "") == event && lines[k]["payload"]["project_id"] == session) {
      out.push_back(k);
    }
  }
  return out;
}

class Sessions : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    m_runner = std::make_unique<RunnerSession>(runner_env(GetParam()));
    m_root = m_runner->home() / "project";
    fs::create_directories(m_root / "sub");
  }

  // Opens a session and waits for its shell to take commands.
  void open(const std::string& id) {
    EXPECT_EQ(ok(m_runner->call("open_shell", {{"projectId", id}, {"path", m_root.string()}})),
              Json(nullptr));
    type(id, "echo ready-$((40+2))\r");
    ASSERT_TRUE(m_runner->wait_output(id, "ready-42")) << m_runner->output(id);
  }

  void type(const std::string& id, const std::string& data) {
    EXPECT_EQ(ok(m_runner->call("write_to_pty", {{"projectId", id}, {"data", data}})),
              Json(nullptr));
  }

  // Starts a dev run whose command sleeps in the foreground, where Ctrl-C
  // reaches it.
  void start_sleeping_run(const std::string& id) {
    const auto port = quelto_test::free_port_run(1);
    ok(m_runner->call("start_project",
                      start_args(id, "echo started-$((1+1)); sleep 30", m_root, port)));
    ASSERT_TRUE(m_runner->wait_output(id, "started-2")) << m_runner->output(id);
    ASSERT_TRUE(quelto_test::wait_for_foreground(m_runner->pid(), "sleep"));
  }

  std::unique_ptr<RunnerSession> m_runner;
  fs::path m_root;
};

TEST_P(Sessions, RunEndsWithItsExitCodeAfterItsOutput) {
  const auto port = quelto_test::free_port_run(1);
  const auto entry = ok(m_runner->call(
      "start_project", start_args("shop::api", "  sh -c 'echo bye; exit 3'  ", m_root, port)));
  EXPECT_EQ(entry.dump(), Json({{"project_id", "shop::api"}, {"project_name", "Shop"},
                                {"port", port}, {"preferred", port}, {"moved", false},
                                {"listening", false}, {"command", "sh -c 'echo bye; exit 3'"}})
                              .dump());
  const auto exited = m_runner->wait_event("project-exited", "shop::api");
  ASSERT_TRUE(exited);
  EXPECT_EQ(exited->dump(), R"({"project_id":"shop::api","exit_code":3})");
  // The command's output came before the event, and the port is free again.
  const auto lines = m_runner->lines();
  const auto exits = event_lines(lines, "project-exited", "shop::api");
  ASSERT_EQ(exits.size(), 1u);
  std::optional<std::size_t> bye;
  for (const auto k : event_lines(lines, "pty-output", "shop::api")) {
    const auto data = lines[k]["payload"]["data"].get<std::string>();
    if (!bye && data.find("bye\r\n") != std::string::npos) bye = k;
  }
  ASSERT_TRUE(bye) << m_runner->output("shop::api");
  EXPECT_LT(*bye, exits.front());
  EXPECT_EQ(ok(m_runner->call("list_ports")), Json::array());
  // No mark is left in the output.
  EXPECT_EQ(m_runner->output("shop::api").find("133;"), std::string::npos);
}

// The usual way to start: the shell is opened, and the run started at once.
TEST_P(Sessions, RunInANewShellIsEchoedOnce) {
  ok(m_runner->call("open_shell", {{"projectId", "s"}, {"path", m_root.string()}}));
  const auto port = quelto_test::free_port_run(1);
  ok(m_runner->call("start_project", start_args("s", "echo first-$((2*4))", m_root, port)));
  ASSERT_TRUE(m_runner->wait_event("project-exited", "s"));
  const auto out = m_runner->output("s");
  std::size_t echoed = 0;
  for (auto at = out.find("first-$((2*4))"); at != std::string::npos;
       at = out.find("first-$((2*4))", at + 1)) {
    ++echoed;
  }
  EXPECT_EQ(echoed, 1u) << out;
  EXPECT_NE(out.find("first-8"), std::string::npos) << out;
}

TEST_P(Sessions, CtrlCEndsTheRunWith130) {
  start_sleeping_run("s");
  type("s", "\x03");
  const auto exited = m_runner->wait_event("project-exited", "s");
  ASSERT_TRUE(exited);
  EXPECT_EQ((*exited)["exit_code"], 130);
}

// A stop keeps the run, and its port, until the program has ended; then the
// run ends like any other and the shell takes commands again.
TEST_P(Sessions, StopEndsTheRunThenFreesItsPort) {
  start_sleeping_run("s");
  EXPECT_EQ(ok(m_runner->call("list_ports")).size(), 1u);
  EXPECT_EQ(ok(m_runner->call("stop_project", {{"projectId", "s"}})), Json(nullptr));
  const auto exited = m_runner->wait_event("project-exited", "s");
  ASSERT_TRUE(exited);
  EXPECT_EQ((*exited)["exit_code"], 130);
  EXPECT_EQ(ok(m_runner->call("list_ports")), Json::array());
  type("s", "echo after-$((2+3))\r");
  ASSERT_TRUE(m_runner->wait_output("s", "after-5")) << m_runner->output("s");
}

TEST_P(Sessions, ResizeIsSeenByTheShell) {
  open("s");
  EXPECT_EQ(ok(m_runner->call("resize_pty", {{"projectId", "s"}, {"cols", 100}, {"rows", 40}})),
            Json(nullptr));
  type("s", "stty size\r");
  EXPECT_TRUE(m_runner->wait_output("s", "40 100")) << m_runner->output("s");
}

TEST_P(Sessions, CdStaysInsideTheProject) {
  fs::create_directory_symlink(m_root / "sub", m_root / "link");
  open("s");
  type("s", "cd ..; pwd; cd link; pwd -P; cd; echo at-$(pwd)\r");
  const auto root = m_root.string();
  EXPECT_TRUE(m_runner->wait_output("s", "at-" + root)) << m_runner->output("s");
  const auto out = m_runner->output("s");
  EXPECT_NE(out.find("quelto: stay inside " + root + "\r\n" + root + "\r\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find(root + "/sub\r\n"), std::string::npos) << out;
}

TEST_P(Sessions, DeadShellIsReapedAndItsRunEnded) {
  const auto port = quelto_test::free_port_run(1);
  // The shell exits in the middle of the run: no mark ends it.
  ok(m_runner->call("start_project", start_args("s", "exit 7", m_root, port)));
  const auto exited = m_runner->wait_event("project-exited", "s");
  ASSERT_TRUE(exited);
  EXPECT_EQ((*exited)["exit_code"], 7);
  EXPECT_EQ(ok(m_runner->call("list_ports")), Json::array());
  EXPECT_TRUE(quelto_test::zombie_children(m_runner->pid()).empty());

  // The next use starts a new shell.
  open("s");
  // A shell without a run ends quietly.
  type("s", "exit\r");
  for (int k = 0; k < 100 && !quelto_test::descendants(m_runner->pid()).empty(); ++k) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(quelto_test::descendants(m_runner->pid()).empty());
  EXPECT_EQ(event_lines(m_runner->lines(), "project-exited", "s").size(), 1u);
  // Each ended shell tells the page that its terminal has none any more.
  for (int k = 0; k < 100 && event_lines(m_runner->lines(), "pty-exited", "s").size() < 2; ++k) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(event_lines(m_runner->lines(), "pty-exited", "s").size(), 2u);
  EXPECT_EQ(ok(m_runner->call("write_to_pty", {{"projectId", "s"}, {"data", "x"}})),
            Json(nullptr));
  open("s");
}

TEST_P(Sessions, RootWithQuoteBlankAndNonAscii) {
  m_root = m_runner->home() / "it's my prøject";
  fs::create_directories(m_root);
  open("s");
  type("s", "printf 'root=%s.\\n' \"$QUELTO_ROOT\"\r");
  const auto expected = fmt::format("root={}.", m_root.string());
  EXPECT_TRUE(m_runner->wait_output("s", expected)) << m_runner->output("s");
}

TEST_P(Sessions, CharactersCutBetweenReadsArriveWhole) {
  open("s");
  // 3000 three-byte characters cross many 1024-byte reads.
  type("s", "printf '\\342\\235\\257%.0s' $(seq 3000); echo; echo done-$((3*3))\r");
  ASSERT_TRUE(m_runner->wait_output("s", "done-9")) << m_runner->output("s");
  const auto out = m_runner->output("s");
  std::size_t count = 0;
  for (auto at = out.find("❯"); at != std::string::npos; at = out.find("❯", at + 1)) ++count;
  // zsh's own prompt may use the same character; the printed ones are all there.
  EXPECT_GE(count, 3000u);
  EXPECT_EQ(out.find("\xEF\xBF\xBD"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Shells, Sessions, testing::Values("bash", "zsh"),
                         [](const auto& info) { return info.param; });

// A `precmd` function of the user's, which zsh calls before any other
// prompt hook, runs after the shell has reported the command's end, and
// sees the command's status. Its hold here is a gate the test opens once it
// has seen the run end. Defined in the user's start-up file (also with
// options that end a function at its first failing command or warn of
// globals set in one), typed at the prompt (from the next prompt on), or
// removed again.
TEST(ZshPrecmd, RunsAfterTheEndReportWithTheCommandsStatus) {
  enum class Defined { AtStartup, Typed, Removed };
  struct Case {
    Defined defined;
    std::string options;
    const char* name;
  };
  const Case cases[] = {
      {Defined::AtStartup, "", "at start-up"},
      {Defined::AtStartup, "setopt err_return warn_create_global warn_nested_var", "with strict options"},
      {Defined::Typed, "", "typed"},
      {Defined::Removed, "", "removed"},
  };
  for (const auto& [defined, options, name] : cases) {
    SCOPED_TRACE(name);
    RunnerSession runner;
    const auto root = runner.home() / "project";
    const auto gate = root / "gate";
    fs::create_directories(root);
    const auto hook = fmt::format(
        "zmodload zsh/zselect; precmd() {{ local s=$?; while [[ -e {} ]]; do zselect -t 5 || :; done; "
        "print \"saw-[$s]\" }}",
        gate.string());
    fs::create_directories(runner.home() / ".oh-my-zsh");
    quelto_test::write_file(runner.home() / ".oh-my-zsh" / "oh-my-zsh.sh",
                            options + "\n" + (defined == Defined::Typed ? "" : hook + "\n"));
    const auto port = quelto_test::free_port_run(1);
    const auto run = [&](const std::string& command) {
      const auto before = event_lines(runner.lines(), "project-exited", "s").size();
      ok(runner.call("start_project", start_args("s", command, root, port)));
      for (int k = 0; k < 1000 && event_lines(runner.lines(), "project-exited", "s").size() == before; ++k) {
        std::this_thread::sleep_for(10ms);
      }
      return event_lines(runner.lines(), "project-exited", "s").size() > before;
    };
    ok(runner.call("open_shell", {{"projectId", "s"}, {"path", root.string()}}));
    ASSERT_TRUE(run("echo ready-$((40+2))")) << runner.output("s");
    if (defined == Defined::Typed) ASSERT_TRUE(run(hook));
    if (defined == Defined::Removed) ASSERT_TRUE(run("unfunction precmd"));
    quelto_test::write_file(gate, "");
    ASSERT_TRUE(run("sh -c 'exit 3'")) << runner.output("s");
    const auto lines = runner.lines();
    EXPECT_EQ(lines[event_lines(lines, "project-exited", "s").back()]["payload"]["exit_code"], 3);
    fs::remove(gate);
    if (defined == Defined::Removed) continue;
    EXPECT_TRUE(runner.wait_output("s", "saw-[3]")) << runner.output("s");
    EXPECT_EQ(runner.output("s").find("enclosing scope"), std::string::npos) << runner.output("s");
  }
}

// The shells below the runner.
std::vector<pid_t> shells(pid_t runner) {
  std::vector<pid_t> out;
  for (const auto& [pid, name] : quelto_test::descendants(runner)) {
    if (name == "bash") out.push_back(pid);
  }
  return out;
}

// One session id used again: with the same folder, with another folder, and
// while something runs in the first one.
enum class Before { Idle, UserCommand, RecordedRun };
enum class Call { Open, Start };
enum class Folder { Same, SameOtherSpelling, Other };
enum class Outcome { SameShell, NewShellThere, Refused };

struct IdentityCase {
  std::string name;
  Before before;
  Call call;
  Folder folder;
  Outcome outcome;
  std::string error = {};
};

class SessionIdentity : public testing::TestWithParam<IdentityCase> {
 protected:
  RunnerSession m_runner{{"QUELTO_RUNNER_SHELL=bash"}};
  fs::path m_first = m_runner.home() / "a" / "api";
  fs::path m_other = m_runner.home() / "b" / "api";
};

TEST_P(SessionIdentity, AnotherFolderNeverRunsInTheFirst) {
  const auto& c = GetParam();
  fs::create_directories(m_first);
  fs::create_directories(m_other);
  const auto port = quelto_test::free_port_run(2);
  if (c.before == Before::RecordedRun) {
    ok(m_runner.call("start_project", start_args("api", "sleep 30", m_first, port)));
  } else {
    ok(m_runner.call("open_shell", {{"projectId", "api"}, {"path", m_first.string()}}));
  }
  if (c.before == Before::UserCommand) {
    ok(m_runner.call("write_to_pty", {{"projectId", "api"}, {"data", "sleep 30\r"}}));
  }
  if (c.before != Before::Idle) {
    ASSERT_TRUE(quelto_test::wait_for_foreground(m_runner.pid(), "sleep"));
  } else {
    ok(m_runner.call("write_to_pty", {{"projectId", "api"}, {"data", "echo up-$((1+1))\r"}}));
    ASSERT_TRUE(m_runner.wait_output("api", "up-2")) << m_runner.output("api");
  }
  const auto first_shells = shells(m_runner.pid());
  ASSERT_EQ(first_shells.size(), 1u);

  const fs::path target = c.folder == Folder::Other  ? m_other
                          : c.folder == Folder::Same ? m_first
                                                     : m_runner.home() / "a//api/./";
  const fs::path expected_folder = c.folder == Folder::Other ? m_other : m_first;
  const std::string probe = "echo at-$(pwd)-$((2*3))";
  const auto answer = c.call == Call::Open
                          ? m_runner.call("open_shell", {{"projectId", "api"}, {"path", target.string()}})
                          : m_runner.call("start_project", start_args("api", probe, target, port + 1));

  if (c.outcome == Outcome::Refused) {
    ASSERT_TRUE(answer.contains("err")) << answer.dump();
    EXPECT_EQ(answer["err"], c.error);
    // Nothing was typed into the program, and no shell was started or ended.
    EXPECT_TRUE(quelto_test::wait_for_foreground(m_runner.pid(), "sleep", 1s));
    EXPECT_EQ(shells(m_runner.pid()), first_shells);
    const auto listed = ok(m_runner.call("list_ports"));
    ASSERT_EQ(listed.size(), c.before == Before::RecordedRun ? 1u : 0u);
    if (!listed.empty()) EXPECT_EQ(listed[0]["port"], port);
    return;
  }
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  if (c.before != Before::Idle) {
    // The run goes on in its shell.
    EXPECT_TRUE(quelto_test::wait_for_foreground(m_runner.pid(), "sleep", 1s));
    EXPECT_EQ(shells(m_runner.pid()), first_shells);
    return;
  }
  if (c.call == Call::Open) {
    ok(m_runner.call("write_to_pty", {{"projectId", "api"}, {"data", probe + "\r"}}));
  }
  ASSERT_TRUE(m_runner.wait_output("api", "at-" + expected_folder.string() + "-6")) << m_runner.output("api");
  const auto now = shells(m_runner.pid());
  ASSERT_EQ(now.size(), 1u);
  if (c.outcome == Outcome::SameShell) {
    EXPECT_EQ(now, first_shells);
  } else {
    EXPECT_NE(now, first_shells);
  }
}

const std::string kBusyElsewhere = "This terminal is busy in another folder";

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionIdentity,
    testing::Values(
        IdentityCase{"OpenSameFolder", Before::Idle, Call::Open, Folder::Same, Outcome::SameShell},
        IdentityCase{"OpenSameFolderOtherSpelling", Before::Idle, Call::Open, Folder::SameOtherSpelling,
                     Outcome::SameShell},
        IdentityCase{"OpenOtherFolderWhenIdle", Before::Idle, Call::Open, Folder::Other,
                     Outcome::NewShellThere},
        IdentityCase{"StartSameFolder", Before::Idle, Call::Start, Folder::Same, Outcome::SameShell},
        IdentityCase{"StartOtherFolderWhenIdle", Before::Idle, Call::Start, Folder::Other,
                     Outcome::NewShellThere},
        IdentityCase{"OpenSameFolderWhileRunning", Before::RecordedRun, Call::Open, Folder::Same,
                     Outcome::SameShell},
        IdentityCase{"OpenOtherFolderWhileUserCommand", Before::UserCommand, Call::Open, Folder::Other,
                     Outcome::Refused, kBusyElsewhere},
        IdentityCase{"StartOtherFolderWhileUserCommand", Before::UserCommand, Call::Start, Folder::Other,
                     Outcome::Refused, kBusyElsewhere},
        IdentityCase{"OpenOtherFolderWhileRunning", Before::RecordedRun, Call::Open, Folder::Other,
                     Outcome::Refused, kBusyElsewhere},
        IdentityCase{"StartOtherFolderWhileRunning", Before::RecordedRun, Call::Start, Folder::Other,
                     Outcome::Refused, kBusyElsewhere},
        IdentityCase{"StartSameFolderWhileUserCommand", Before::UserCommand, Call::Start, Folder::Same,
                     Outcome::Refused, "A command is already running in this terminal"}),
    [](const auto& info) { return info.param.name; });

class Runs : public testing::Test {
 protected:
  RunnerSession m_runner{{"QUELTO_RUNNER_SHELL=bash"}};
  fs::path m_root = m_runner.home();
};

// Servers that keep running until they are stopped, on the runner's PATH.
std::string path_with_servers(const quelto_test::TempDir& dir) {
  for (const char* name : {"serve-it", "ng"}) {
    quelto_test::write_file(dir / name, "#!/bin/sh\nexec sleep 30\n");
    fs::permissions(dir / name, fs::perms::owner_all);
  }
  const char* path = std::getenv("PATH");
  return "PATH=" + dir.path().string() + ":" + (path ? path : "/usr/bin:/bin");
}

TEST(RunsOfServers, MovedPortRewritesTheCommandAndListsSortedByPort) {
  quelto_test::TempDir bin;
  RunnerSession runner{{"QUELTO_RUNNER_SHELL=bash", path_with_servers(bin)}};
  const fs::path root = runner.home();
  const auto base = quelto_test::free_port_run(4);
  const auto busy = quelto_test::Listener::open(base);
  ASSERT_TRUE(busy);
  const auto first = ok(runner.call("start_project", start_args("b", "serve-it", root, base)));
  EXPECT_EQ(first["port"], base + 1);
  EXPECT_EQ(first["moved"], true);
  EXPECT_EQ(first["command"], "PORT=" + std::to_string(base + 1) + " serve-it");
  // The same preferred port for another session: the first booking is skipped.
  const auto second = ok(runner.call("start_project", start_args("a", "ng serve", root, base, "Angular")));
  EXPECT_EQ(second["port"], base + 2);
  EXPECT_EQ(second["command"], "ng serve --port " + std::to_string(base + 2));
  // A build books nothing.
  const auto build = ok(runner.call("start_project", start_args("c", "true build", root, base + 3)));
  EXPECT_EQ(build["port"], base + 3);
  EXPECT_EQ(build["moved"], false);

  const auto listening = quelto_test::Listener::open(base + 2);
  ASSERT_TRUE(listening);
  const auto listed = ok(runner.call("list_ports"));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["project_id"], "b");
  EXPECT_EQ(listed[0]["listening"], false);
  EXPECT_EQ(listed[1]["project_id"], "a");
  EXPECT_EQ(listed[1]["listening"], true);
  EXPECT_EQ(listed[1]["command"], "ng serve --port " + std::to_string(base + 2));
}

TEST_F(Runs, UnknownSessionsAndBadArguments) {
  EXPECT_EQ(ok(m_runner.call("write_to_pty", {{"projectId", "none"}, {"data", "x"}})),
            Json(nullptr));
  EXPECT_EQ(ok(m_runner.call("resize_pty", {{"projectId", "none"}, {"cols", 1}, {"rows", 1}})),
            Json(nullptr));
  EXPECT_EQ(ok(m_runner.call("stop_project", {{"projectId", "none"}})), Json(nullptr));
  EXPECT_EQ(m_runner.call("open_shell", {{"projectId", "x"}})["err"],
            "invalid args `path` for command `open_shell`: command open_shell missing required "
            "key path");
  EXPECT_TRUE(m_runner.call("resize_pty", {{"projectId", "x"}, {"cols", 70000}, {"rows", "a"}})
                  ["err"].get<std::string>().starts_with("invalid args `cols`"));
  auto too_high = start_args("x", "npm start", m_root, 0);
  too_high["preferred"] = 65536;
  EXPECT_TRUE(m_runner.call("start_project", too_high)["err"].get<std::string>().starts_with(
      "invalid args `preferred`"));
  EXPECT_EQ(ok(m_runner.call("list_ports")), Json::array());
}

// An id far too long for a file name still names a terminal that runs.
TEST_F(Runs, VeryLongSessionIdRuns) {
  const std::string id(5000, 'x');
  const auto port = quelto_test::free_port_run(1);
  ok(m_runner.call("start_project", start_args(id, "echo long-$((2*21))", m_root, port)));
  EXPECT_TRUE(m_runner.wait_output(id, "long-42")) << m_runner.output(id);
  EXPECT_TRUE(m_runner.wait_event("project-exited", id));
}

// A shell just opened, and at once replaced by one in another folder, ends.
TEST_F(Runs, JustOpenedShellIsReplaced) {
  fs::create_directories(m_root / "a");
  fs::create_directories(m_root / "b");
  for (int round = 0; round < 10; ++round) {
    const auto folder = m_root / (round % 2 == 0 ? "a" : "b");
    const auto answer = m_runner.call("open_shell", {{"projectId", "h"}, {"path", folder.string()}});
    ASSERT_TRUE(answer.contains("ok")) << "round " << round << ": " << answer.dump();
  }
}

TEST_F(Runs, StopLeavesTheUsersOwnCommandAlone) {
  ok(m_runner.call("open_shell", {{"projectId", "s"}, {"path", m_root.string()}}));
  ok(m_runner.call("write_to_pty", {{"projectId", "s"}, {"data", "sleep 30; echo slept\r"}}));
  ASSERT_TRUE(quelto_test::wait_for_foreground(m_runner.pid(), "sleep"));
  EXPECT_EQ(ok(m_runner.call("stop_project", {{"projectId", "s"}})), Json(nullptr));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(quelto_test::wait_for_foreground(m_runner.pid(), "sleep", 1s));
  EXPECT_EQ(m_runner.output("s").find("^C"), std::string::npos) << m_runner.output("s");
}

// `exit` typed, then Start at once: the command runs in a new shell, or the
// start is refused with nothing booked; never a booking for nothing.
TEST_F(Runs, StartRightAfterExitRunsInANewShell) {
  for (const std::string id : {"e1", "e2", "e3"}) {
    ok(m_runner.call("open_shell", {{"projectId", id}, {"path", m_root.string()}}));
    ok(m_runner.call("write_to_pty", {{"projectId", id}, {"data", "echo up-$((1+1))\r"}}));
    ASSERT_TRUE(m_runner.wait_output(id, "up-2"));
    m_runner.send("write_to_pty", {{"projectId", id}, {"data", "exit\r"}});
    const auto port = quelto_test::free_port_run(1);
    const auto answer = m_runner.call("start_project", start_args(id, "echo ran-$((6*7))", m_root, port));
    if (answer.contains("err")) {
      EXPECT_EQ(ok(m_runner.call("list_ports")), Json::array()) << answer.dump();
      continue;
    }
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    EXPECT_TRUE(m_runner.wait_output(id, "ran-42")) << id << ": " << m_runner.output(id);
    const auto exited = m_runner.wait_event("project-exited", id);
    ASSERT_TRUE(exited);
    EXPECT_EQ((*exited)["exit_code"], 0);
  }
}

// A server stopped and started again gets its port back: the start waits
// for the interrupted server to end instead of moving to the next port.
TEST_F(Runs, RestartKeepsThePort) {
  const auto port = quelto_test::free_port_run(2);
  for (int round = 1; round <= 2; ++round) {
    // A server that takes a moment to end after Ctrl-C.
    const std::string server = fmt::format(
        "python3 -c \"import signal,socket,sys,time; s = socket.socket(); "
        "s.bind(('127.0.0.1', {})); s.listen(); "
        "signal.signal(signal.SIGINT, lambda *a: (time.sleep(0.3), sys.exit(0))); "
        "print('listening-' + str({} * 11), flush=True); signal.pause()\"",
        port, round);
    const auto entry = ok(m_runner.call("start_project", start_args("web", server, m_root, port)));
    EXPECT_EQ(entry["port"], port) << "round " << round;
    EXPECT_EQ(entry["moved"], false) << "round " << round;
    ASSERT_TRUE(m_runner.wait_output("web", "listening-" + std::to_string(round * 11)))
        << m_runner.output("web");
    EXPECT_EQ(ok(m_runner.call("stop_project", {{"projectId", "web"}})), Json(nullptr));
  }
}

TEST(RunsWithoutTemporaryFolder, FailedStartLeavesNoBooking) {
  quelto_test::TempDir dir;
  quelto_test::write_file(dir / "file", "x");
  RunnerSession runner({"TMPDIR=" + (dir / "file" / "sub").string()});
  const auto port = quelto_test::free_port_run(1);
  const auto answer = runner.call("start_project", start_args("x", "npm start", dir.path(), port));
  ASSERT_TRUE(answer.contains("err")) << answer.dump();
  EXPECT_NE(answer["err"].get<std::string>().find("Not a directory"), std::string::npos);
  EXPECT_EQ(ok(runner.call("list_ports")), Json::array());
}

// Near the descriptor limit a shell that cannot open says why, whichever
// step ran out, and the runner goes on. The limits cover every step of
// opening a session, from the first descriptor to the last.
class DescriptorLimit : public testing::TestWithParam<std::string> {};

TEST_P(DescriptorLimit, OpenShellNamesTheCause) {
  bool refused = false;
  for (int limit = 8; limit <= 20; ++limit) {
    RunnerSession runner(runner_env(GetParam()),
                         {"/bin/sh", "-c", fmt::format("ulimit -n {} && exec \"$0\"", limit)});
    for (int k = 0; k < 4; ++k) {
      const auto answer =
          runner.call("open_shell", {{"projectId", fmt::format("s{}", k)}, {"path", runner.home().string()}});
      if (answer.contains("ok")) continue;
      ASSERT_TRUE(answer.contains("err")) << "limit " << limit << ": " << answer.dump();
      EXPECT_NE(answer["err"].get<std::string>().find("Too many open files"), std::string::npos)
          << "limit " << limit << ": " << answer.dump();
      refused = true;
      break;
    }
    EXPECT_TRUE(runner.call("list_ports").contains("ok")) << "limit " << limit;
    EXPECT_EQ(runner.finish(), 0) << "limit " << limit;
  }
  EXPECT_TRUE(refused);
}

INSTANTIATE_TEST_SUITE_P(Shells, DescriptorLimit, testing::Values("bash", "zsh"),
                         [](const auto& info) { return info.param; });

// Out of threads and processes, a terminal that cannot open and a git
// listing that cannot start say why, and the runner goes on. The limit
// counts per user: root, whom it does not bind, runs the runner as nobody.
TEST(ProcessLimit, OpenShellAndGitTasksAnswerAnError) {
  const bool root = ::geteuid() == 0;
  if (root && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to drop root";
  // A folder the runner's user may use, for its HOME and TMPDIR.
  std::string dir_template = (root ? fs::path("/tmp") : fs::temp_directory_path()).string() + "/quelto-limit-XXXXXX";
  ASSERT_NE(::mkdtemp(dir_template.data()), nullptr);
  const fs::path dir = dir_template;
  fs::permissions(dir, fs::perms::all);
  bool refused = false;
  for (int limit = 1; limit <= 6; ++limit) {
    std::vector<std::string> launcher;
    if (root) launcher = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    launcher.push_back("prlimit");
    launcher.push_back(fmt::format("--nproc={0}:{0}", limit));
    RunnerSession runner({"QUELTO_RUNNER_SHELL=bash", "HOME=" + dir.string(), "TMPDIR=" + dir.string()}, launcher);
    std::vector<Json> answers;
    for (int k = 0; k < 3; ++k) {
      answers.push_back(runner.call("open_shell", {{"projectId", fmt::format("s{}", k)}, {"path", dir.string()}}));
    }
    answers.push_back(runner.call("list_git_branches", {{"path", dir.string()}}));
    for (const auto& answer : answers) {
      ASSERT_TRUE(answer.contains("ok") || answer.contains("err")) << "limit " << limit << ": " << answer.dump();
      if (!answer.contains("err")) continue;
      refused = true;
      const auto error = answer["err"].get<std::string>();
      EXPECT_NE(error.find("Resource temporarily unavailable"), std::string::npos) << "limit " << limit << ": " << error;
    }
    EXPECT_TRUE(runner.call("list_ports").contains("ok")) << "limit " << limit;
    EXPECT_EQ(runner.finish(), 0) << "limit " << limit;
  }
  EXPECT_TRUE(refused);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A flood of output while the page does not read: memory stays bounded and
// Ctrl-C still stops the program at once.
TEST(Flood, StalledPageSlowsTheProgramAndCtrlCStillReachesIt) {
  RunnerSession runner({"QUELTO_RUNNER_SHELL=bash"});
  const auto port = quelto_test::free_port_run(1);
  ok(runner.call("start_project", start_args("f", "yes flood", runner.home(), port)));
  ASSERT_TRUE(runner.wait_output("f", "flood\r\nflood\r\n"));
  ASSERT_TRUE(quelto_test::wait_for_foreground(runner.pid(), "yes"));
  runner.pause_reading();
  std::this_thread::sleep_for(500ms);
  const long before = quelto_test::resident_kib(runner.pid());
  std::this_thread::sleep_for(500ms);
  const long after = quelto_test::resident_kib(runner.pid());
  EXPECT_LT(after - before, 8 * 1024) << before << " KiB then " << after << " KiB";

  runner.send("write_to_pty", {{"projectId", "f"}, {"data", "\x03"}});
  // Still not reading: the interrupt must not wait for the page.
  bool gone = false;
  for (int k = 0; k < 200 && !gone; ++k) {
    gone = true;
    for (const auto& [pid, name] : quelto_test::descendants(runner.pid())) {
      if (name == "yes") gone = false;
    }
    if (!gone) std::this_thread::sleep_for(25ms);
  }
  EXPECT_TRUE(gone);
  runner.resume_reading();
  const auto exited = runner.wait_event("project-exited", "f");
  ASSERT_TRUE(exited);
  EXPECT_EQ((*exited)["exit_code"], 130);
}

// A page loaded again asks for the runs still going: every recorded run, also
// one that books no port, and none that has ended.
TEST(RunListing, ListsRunsStillGoingWithOrWithoutAPort) {
  RunnerSession runner({"QUELTO_RUNNER_SHELL=bash"});
  const auto root = runner.home() / "shop";
  fs::create_directories(root);
  EXPECT_EQ(ok(runner.call("list_runs")), Json::array());

  const auto port = quelto_test::free_port_run(2);
  // A dev server books a port; a watcher books none, but runs all the same.
  ok(runner.call("start_project", start_args("shop::web", "sleep 30 # dev server", root, port)));
  ok(runner.call("start_project", start_args("shop::lib", "sleep 30 # build --watch", root, port)));
  ok(runner.call("start_project", start_args("shop::once", "echo done-$((3+4))", root, port)));
  ASSERT_TRUE(runner.wait_event("project-exited", "shop::once"));

  EXPECT_EQ(ok(runner.call("list_runs")).dump(),
            R"([{"project_id":"shop::lib"},{"project_id":"shop::web"}])");
  EXPECT_EQ(ok(runner.call("list_ports")).size(), 1u);

  // A session with a shell but no run of its own is not a run.
  ok(runner.call("open_shell", {{"projectId", "shop"}, {"path", root.string()}}));
  EXPECT_EQ(ok(runner.call("list_runs")).size(), 2u);
}

}  // namespace
