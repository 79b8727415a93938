// Runs on a busy machine, through the command runner, in bash and zsh: a
// start never types into a command, a stop always stops, lines the shell does
// not run book nothing, and marks of a nested shell end no run.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <thread>

#include "support/listeners.hpp"
#include "support/runner_session.hpp"

extern char** environ;

namespace {

using quelto_test::Json;
using quelto_test::RunnerSession;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Busy processes beside the runs, as on a loaded machine; each ends by itself
// after a while should the test not end it.
class BusyLoad {
 public:
  explicit BusyLoad(int count) {
    for (int k = 0; k < count; ++k) {
      const char* argv[] = {"timeout", "120", "sh", "-c", "while :; do :; done", nullptr};
      pid_t pid = -1;
      if (::posix_spawnp(&pid, "timeout", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
        m_pids.push_back(pid);
      }
    }
  }
  ~BusyLoad() {
    for (const pid_t pid : m_pids) ::kill(pid, SIGTERM);
    for (const pid_t pid : m_pids) ::waitpid(pid, nullptr, 0);
  }
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;

 private:
  std::vector<pid_t> m_pids;
};

Json start_args(const std::string& id, const std::string& command, const fs::path& path,
                std::uint16_t preferred) {
  return Json{{"projectId", id},    {"projectName", "Shop"}, {"projectType", "Node"},
              {"command", command}, {"path", path.string()}, {"preferred", preferred}};
}

bool has_descendant(pid_t root, const std::string& name) {
  for (const auto& [pid, process] : quelto_test::descendants(root)) {
    if (process == name) return true;
  }
  return false;
}

// Waits until no process of that name is left below `root`.
bool wait_gone(pid_t root, const std::string& name, std::chrono::milliseconds timeout = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (has_descendant(root, name)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class RunRaces : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::vector<std::string> env;
    if (GetParam() == "bash") env.push_back("QUELTO_RUNNER_SHELL=bash");
    m_runner = std::make_unique<RunnerSession>(env);
    m_root = m_runner->home() / "project";
    fs::create_directories(m_root / "other");
  }

  Json call(const std::string& cmd, const Json& args) { return m_runner->call(cmd, args); }

  void type(const std::string& data) {
    EXPECT_TRUE(call("write_to_pty", {{"projectId", "s"}, {"data", data}}).contains("ok"));
  }

  // Opens the session and waits until its shell takes commands.
  void open() {
    ASSERT_TRUE(call("open_shell", {{"projectId", "s"}, {"path", m_root.string()}}).contains("ok"));
    type("echo ready-$((40+2))\r");
    ASSERT_TRUE(m_runner->wait_output("s", "ready-42")) << m_runner->output("s");
  }

  // A hook that takes longer than any pause in the shell's marks would: it
  // runs after the line is read and before the command-start mark.
  void add_slow_hook() {
    if (GetParam() == "zsh") {
      type(
          "zmodload zsh/zselect; __slow() { zselect -t 40 }; "
          "preexec_functions=(__slow $preexec_functions); echo hooked-$((6*6))\r");
    } else {
      type("PS0='$(sleep 0.4)'\"$PS0\"; echo hooked-$((6*6))\r");
    }
    ASSERT_TRUE(m_runner->wait_output("s", "hooked-36")) << m_runner->output("s");
    settle();
  }

  Json ports() { return call("list_ports", Json::object()).value("ok", Json()); }

  // The `project-exited` payloads of the session so far.
  std::vector<Json> exits() {
    std::vector<Json> out;
    for (const auto& line : m_runner->lines()) {
      if (line.value("event", "") == "project-exited" && line["payload"]["project_id"] == "s") {
        out.push_back(line["payload"]);
      }
    }
    return out;
  }

  bool wait_exits(std::size_t count) {
    for (int k = 0; k < 1000 && exits().size() < count; ++k) std::this_thread::sleep_for(10ms);
    return exits().size() >= count;
  }

  // Waits until the shell is back at its prompt, through a run that ends at
  // once: a line typed while a command still ends would be read by the
  // shell only after it, which is not what these cases are about.
  void settle() {
    const auto before = exits().size();
    const auto answer = call("start_project", start_args("s", "true", m_root, quelto_test::free_port_run(1)));
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    ASSERT_TRUE(wait_exits(before + 1));
  }

  BusyLoad m_load{3};
  std::unique_ptr<RunnerSession> m_runner;
  fs::path m_root;
};

// Start, Stop and Start again, each sent as soon as the previous one is
// answered: the first command ends and the second runs, whole.
TEST_P(RunRaces, StartStopStartEndsTheFirstAndRunsTheSecond) {
  const auto port = quelto_test::free_port_run(1);
  for (int round = 1; round <= 8; ++round) {
    const auto first = call("start_project", start_args("s", "sleep 31", m_root, port));
    ASSERT_TRUE(first.contains("ok")) << "round " << round << ": " << first.dump();
    const auto stop = call("stop_project", {{"projectId", "s"}});
    ASSERT_TRUE(stop.contains("ok")) << stop.dump();
    const std::string marker = fmt::format("second-{}", round * 7);
    const auto second =
        call("start_project", start_args("s", fmt::format("echo second-$(({}*7))", round), m_root, port));
    ASSERT_TRUE(second.contains("ok")) << "round " << round << ": " << second.dump() << "\n"
                                       << m_runner->output("s");
    EXPECT_EQ(second["ok"]["port"], port) << "round " << round;
    ASSERT_TRUE(m_runner->wait_output("s", marker)) << "round " << round << ": " << m_runner->output("s");
    EXPECT_TRUE(wait_gone(m_runner->pid(), "sleep")) << "round " << round;
    // The second run ends by itself; the next round starts at a prompt.
    for (int k = 0; k < 200 && !ports().empty(); ++k) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(ports(), Json::array()) << "round " << round;
  }
  EXPECT_EQ(m_runner->output("s").find("command not found"), std::string::npos) << m_runner->output("s");
}

// A program that ignores the interrupt is ended all the same, and its port
// stays booked until it has.
TEST_P(RunRaces, StopEndsAProgramThatIgnoresTheInterrupt) {
  const auto port = quelto_test::free_port_run(1);
  ASSERT_TRUE(call("start_project",
                   start_args("s", "sh -c 'trap \"\" INT; echo deaf-$((4*4)); exec sleep 32'", m_root, port))
                  .contains("ok"));
  ASSERT_TRUE(m_runner->wait_output("s", "deaf-16")) << m_runner->output("s");
  ASSERT_TRUE(quelto_test::wait_for_foreground(m_runner->pid(), "sleep"));
  ASSERT_TRUE(call("stop_project", {{"projectId", "s"}}).contains("ok"));
  EXPECT_EQ(ports().size(), 1u);
  const auto exited = m_runner->wait_event("project-exited", "s", 10s);
  ASSERT_TRUE(exited);
  EXPECT_TRUE(wait_gone(m_runner->pid(), "sleep"));
  EXPECT_EQ(ports(), Json::array());
}

// With a slow hook the shell answers a line late; what it does meanwhile is
// still known from the terminal.
TEST_P(RunRaces, SlowHookLetsNoStartOrOpenIntoTheUsersCommand) {
  open();
  add_slow_hook();
  const auto port = quelto_test::free_port_run(1);
  type("sleep 33\r");
  const auto start = call("start_project", start_args("s", "echo into-$((3*3))", m_root, port));
  ASSERT_TRUE(start.contains("err")) << start.dump();
  EXPECT_EQ(start["err"], "A command is already running in this terminal");
  ASSERT_TRUE(quelto_test::wait_for_foreground(m_runner->pid(), "sleep"));
  // An open in another folder neither hangs the shell up nor kills the command.
  type("\x03");
  settle();
  type("sleep 34\r");
  const auto moved = call("open_shell", {{"projectId", "s"}, {"path", (m_root / "other").string()}});
  ASSERT_TRUE(moved.contains("err")) << moved.dump() << "\n" << m_runner->output("s");
  EXPECT_EQ(moved["err"], "This terminal is busy in another folder");
  EXPECT_TRUE(quelto_test::wait_for_foreground(m_runner->pid(), "sleep"));
  EXPECT_EQ(m_runner->output("s").find("into-$((3*3))"), std::string::npos) << m_runner->output("s");
  EXPECT_EQ(ports(), Json::array());

  // `exit` and a start at once: the command runs in a new shell, or the start
  // is refused; never a booking for a command that did not run.
  type("\x03");
  settle();
  type("exit\r");
  const auto before = exits().size();
  const auto after_exit = call("start_project", start_args("s", "echo ran-$((6*7))", m_root, port));
  if (after_exit.contains("err")) {
    EXPECT_EQ(ports(), Json::array()) << after_exit.dump();
    return;
  }
  EXPECT_TRUE(m_runner->wait_output("s", "ran-42")) << m_runner->output("s");
  ASSERT_TRUE(wait_exits(before + 1));
  EXPECT_EQ(exits().back()["exit_code"], 0);
}

// Lines the shell runs nothing for, or waits to have finished, are refused
// with nothing booked, and the shell takes the next command as usual.
TEST_P(RunRaces, LinesThatRunNothingBookNothing) {
  struct Case {
    std::string command;
    std::string error;
  };
  const Case cases[] = {
      {"   ", "There is no command to run"},         {"for i in 1 2; do", "The command is not complete"},
      {"echo 'open", "The command is not complete"}, {"cat <<END", "The command is not complete"},
      {"done", "The shell did not run the command"},
  };
  const auto port = quelto_test::free_port_run(1);
  int round = 0;
  for (const auto& c : cases) {
    ++round;
    const auto answer = call("start_project", start_args("s", c.command, m_root, port));
    ASSERT_TRUE(answer.contains("err")) << c.command << ": " << answer.dump();
    EXPECT_EQ(answer["err"], c.error) << c.command;
    EXPECT_EQ(ports(), Json::array()) << c.command;
    const auto next =
        call("start_project", start_args("s", fmt::format("echo fine-$(({}*11))", round), m_root, port));
    ASSERT_TRUE(next.contains("ok")) << c.command << ": " << next.dump();
    ASSERT_TRUE(m_runner->wait_output("s", fmt::format("fine-{}", round * 11))) << m_runner->output("s");
    for (int k = 0; k < 200 && !ports().empty(); ++k) std::this_thread::sleep_for(10ms);
  }

  // The user's own unfinished line is not joined.
  type("for i in 1 2; do\r");
  const auto joined = call("start_project", start_args("s", "echo joined", m_root, port));
  ASSERT_TRUE(joined.contains("err")) << joined.dump();
  EXPECT_EQ(joined["err"], "The command line in this terminal is not finished");
  EXPECT_EQ(ports(), Json::array());
}

// A nested shell prints the same marks as the session's own: they neither
// end the run nor make its terminal look idle.
TEST_P(RunRaces, NestedShellMarksEndNoRun) {
  const auto port = quelto_test::free_port_run(1);
  const std::string nested =
      GetParam() == "zsh" ? "zsh -i"
                          : "bash --noprofile --rcfile \"$(ls \"$TMPDIR\"/quelto-*.bashrc | head -n 1)\" -i";
  ASSERT_TRUE(call("start_project", start_args("s", nested, m_root, port)).contains("ok"));
  type("echo inner-$((5*5))\r");
  ASSERT_TRUE(m_runner->wait_output("s", "inner-25")) << m_runner->output("s");
  type("true\r");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(ports().size(), 1u);
  EXPECT_FALSE(m_runner->wait_event("project-exited", "s", 0ms));
  const auto again = call("start_project", start_args("s", "echo again", m_root, port));
  ASSERT_TRUE(again.contains("err")) << again.dump();
  EXPECT_EQ(again["err"], "The project's command still runs in this terminal");
  type("exit\r");
  EXPECT_TRUE(m_runner->wait_event("project-exited", "s"));
  EXPECT_EQ(ports(), Json::array());
}

INSTANTIATE_TEST_SUITE_P(Shells, RunRaces, testing::Values("bash", "zsh"),
                         [](const auto& info) { return info.param; });

// A moved port reaches every command of the line, and the user's shell has
// no PORT afterwards.
TEST(MovedPortLines, EveryCommandOfTheLineGetsThePort) {
  quelto_test::TempDir bin;
  quelto_test::write_file(bin / "serve-it", "#!/bin/sh\necho \"port=$PORT\"\nexec sleep 35\n");
  fs::permissions(bin / "serve-it", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  RunnerSession runner(
      {"QUELTO_RUNNER_SHELL=bash", "PATH=" + bin.path().string() + ":" + (path ? path : "/bin")});
  const auto base = quelto_test::free_port_run(2);
  const auto busy = quelto_test::Listener::open(base);
  ASSERT_TRUE(busy);
  int round = 0;
  for (const std::string line : {"true && serve-it", "sleep 0.1; serve-it"}) {
    const std::string id = fmt::format("m{}", ++round);
    const auto entry = runner.call("start_project", start_args(id, line, runner.home(), base));
    ASSERT_TRUE(entry.contains("ok")) << entry.dump();
    EXPECT_EQ(entry["ok"]["port"], base + 1);
    EXPECT_TRUE(runner.wait_output(id, fmt::format("port={}\r\n", base + 1))) << runner.output(id);
    ASSERT_TRUE(runner.call("stop_project", {{"projectId", id}}).contains("ok"));
    ASSERT_TRUE(runner.wait_event("project-exited", id));
    runner.call("write_to_pty", {{"projectId", id}, {"data", "echo \"left=[${PORT-}]\"\r"}});
    EXPECT_TRUE(runner.wait_output(id, "left=[]")) << runner.output(id);
  }
}

}  // namespace
