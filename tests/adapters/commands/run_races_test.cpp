// Runs on a busy machine, through the command runner, in bash and zsh: a
// start never types into a command, a stop always stops, lines the shell does
// not run book nothing, and marks of a nested shell end no run.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

// Whether a process of that command name runs anywhere; one that has ended
// and waits to be reaped does not count.
bool process_named(const std::string& name) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream in(it->path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) continue;
    if (stat.substr(open + 1, close - open - 1) == name && stat[close + 2] != 'Z') return true;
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

// Whether something accepts connections on the loopback port now.
bool listening(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool accepted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return accepted;
}

// The process id a program wrote into `file`, once it has.
std::optional<pid_t> wait_pid_file(const fs::path& file) {
  for (int k = 0; k < 1000; ++k) {
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

// Whether the process runs; one that has ended and waits to be reaped does not.
bool process_runs(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/stat", pid));
  std::string stat;
  if (!std::getline(in, stat)) return false;
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Ends the processes of `pids` still running when it goes, also when a test
// fails: orphaned, they are no children of the runner.
class EndsProcesses {
 public:
  explicit EndsProcesses(const std::vector<pid_t>& pids) : m_pids(pids) {}
  ~EndsProcesses() {
    for (const pid_t pid : m_pids) {
      if (pid > 0 && process_runs(pid)) ::kill(pid, SIGKILL);
    }
  }
  EndsProcesses(const EndsProcesses&) = delete;
  EndsProcesses& operator=(const EndsProcesses&) = delete;

 private:
  const std::vector<pid_t>& m_pids;  // the caller's, outliving this
};

// A zsh `precmd` of `centis` hundredths of a second that the user defines
// anew at every prompt (a hook after the shell's report does it here): each
// time it is not yet behind the report, so it runs before it, as any
// `precmd` does at the first prompt after it was defined.
std::string precmd_defined_at_each_prompt(int centis) {
  return fmt::format(
      "zmodload zsh/zselect; __define() {{ precmd() {{ zselect -t {} }} }}; __define; "
      "precmd_functions+=(__define)",
      centis);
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
  Json call_slow(const std::string& cmd, const Json& args) { return m_runner->call(cmd, args, 60s); }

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

  // Starts a program that ignores the interrupt, its output marked with
  // n squared, and stops it once it holds the terminal.
  void start_deaf_and_stop(int n) {
    const auto line = fmt::format("sh -c 'trap \"\" INT; echo deaf-$(({0}*{0})); exec sleep 3{0}'", n);
    ASSERT_TRUE(
        call("start_project", start_args("s", line, m_root, quelto_test::free_port_run(1))).contains("ok"));
    ASSERT_TRUE(m_runner->wait_output("s", fmt::format("deaf-{}", n * n))) << m_runner->output("s");
    ASSERT_TRUE(quelto_test::wait_for_foreground(m_runner->pid(), "sleep"));
    ASSERT_TRUE(call("stop_project", {{"projectId", "s"}}).contains("ok"));
  }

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

// A shell slower to start than the start waits for its first prompt: the
// line typed before that prompt is read at it, so the prompt's own mark is
// no answer. The start is accepted, the command runs and its run ends.
TEST_P(RunRaces, AStartTypedBeforeASlowShellsFirstPromptRuns) {
  if (GetParam() != "zsh") GTEST_SKIP() << "the user's start-up file here is one zsh reads";
  const auto startup = m_runner->home() / ".oh-my-zsh";
  fs::create_directories(startup);
  // A slow hook between the line's read and its start mark sets the prompt's
  // mark apart from the start's, as a busy machine does now and then.
  std::ofstream(startup / "oh-my-zsh.sh")
      << "sleep 11\nzmodload zsh/zselect; __slow() { zselect -t 80 }; preexec_functions=(__slow)\n";
  const auto port = quelto_test::free_port_run(1);
  const auto answer = call_slow("start_project", start_args("s", "echo slow-$((3*5))", m_root, port));
  ASSERT_TRUE(answer.contains("ok")) << answer.dump() << "\n" << m_runner->output("s");
  ASSERT_TRUE(m_runner->wait_output("s", "slow-15")) << m_runner->output("s");
  ASSERT_TRUE(wait_exits(1)) << m_runner->output("s");
  EXPECT_EQ(exits().front()["exit_code"], 0);
  EXPECT_EQ(ports(), Json::array());
}

// A program that ignores the interrupt is ended all the same, and its port
// stays booked until it has.
TEST_P(RunRaces, StopEndsAProgramThatIgnoresTheInterrupt) {
  ASSERT_NO_FATAL_FAILURE(start_deaf_and_stop(4));
  EXPECT_EQ(ports().size(), 1u);
  const auto exited = m_runner->wait_event("project-exited", "s", 10s);
  ASSERT_TRUE(exited);
  EXPECT_TRUE(wait_gone(m_runner->pid(), "sleep"));
  EXPECT_EQ(ports(), Json::array());
}

// A prompt hook of the user's that runs before the shell reports the end:
// the shell holds the terminal again while the run is still stopping, but
// it is not running the line any more, and an interrupt typed now would
// cut the hooks short, the end report with them. A `precmd` goes behind the
// report from the prompt after it was defined on; one defined anew at each
// prompt keeps running before it.
TEST_P(RunRaces, AStopWaitsOutASlowPromptHookAfterTheProgramEnded) {
  if (GetParam() != "zsh") GTEST_SKIP() << "bash runs no hook of the user's before its end report";
  open();
  type(precmd_defined_at_each_prompt(70) + "; echo hooked-$((8*8))\r");
  ASSERT_TRUE(m_runner->wait_output("s", "hooked-64")) << m_runner->output("s");
  // The line's end is reported once the hook is through.
  Json settled;
  for (int k = 0; k < 100; ++k) {
    settled = call("start_project", start_args("s", "true", m_root, quelto_test::free_port_run(1)));
    if (!settled.contains("err")) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(settled.contains("ok")) << settled.dump();
  ASSERT_TRUE(wait_exits(1)) << m_runner->output("s");
  const auto before = exits().size();
  ASSERT_NO_FATAL_FAILURE(start_deaf_and_stop(5));
  ASSERT_TRUE(wait_exits(before + 1)) << m_runner->output("s");
  EXPECT_EQ(ports(), Json::array());
}

// Prompt hooks slower than the stop's patience: the interrupt typed into
// the shell cuts them short, the end report with them. The run still ends,
// and the terminal takes the next start. Here the user's start-up file
// gives zsh a hook of three seconds, defined anew at each prompt so that it
// runs before the report, and the stop comes with the start.
TEST_P(RunRaces, AStopEndsTheRunWhenItsInterruptCutsASlowPromptHook) {
  if (GetParam() != "zsh") GTEST_SKIP() << "the user's start-up file here is one zsh reads";
  const auto startup = m_runner->home() / ".oh-my-zsh";
  fs::create_directories(startup);
  std::ofstream(startup / "oh-my-zsh.sh") << precmd_defined_at_each_prompt(300) << "\n";
  const auto port = quelto_test::free_port_run(1);
  const int start = m_runner->send("start_project", start_args("s", "sleep 36", m_root, port));
  const int stop = m_runner->send("stop_project", {{"projectId", "s"}});
  EXPECT_TRUE(m_runner->answer(start, 60s).contains("ok"));
  EXPECT_TRUE(m_runner->answer(stop, 60s).contains("ok"));
  ASSERT_TRUE(wait_exits(1)) << m_runner->output("s");
  EXPECT_EQ(ports(), Json::array());
  const auto second = call_slow("start_project", start_args("s", "echo next-$((9*9))", m_root, port));
  ASSERT_TRUE(second.contains("ok")) << second.dump() << "\n" << m_runner->output("s");
  ASSERT_TRUE(m_runner->wait_output("s", "next-81")) << m_runner->output("s");
}

// A loop the shell runs itself leaves no program to signal: it gets an
// interrupt typed once it has kept the terminal a while after the stop.
TEST_P(RunRaces, AStopEndsALoopOfTheShellsOwn) {
  const auto port = quelto_test::free_port_run(1);
  ASSERT_TRUE(call("start_project", start_args("s", "echo loop-$((6*7)); while :; do :; done", m_root, port))
                  .contains("ok"));
  ASSERT_TRUE(m_runner->wait_output("s", "loop-42")) << m_runner->output("s");
  ASSERT_TRUE(call("stop_project", {{"projectId", "s"}}).contains("ok"));
  ASSERT_TRUE(wait_exits(1)) << m_runner->output("s");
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

// The interrupt that drops an unfinished line is typed again only at the
// shell's editor: typed into a slow prompt hook of the user's that runs
// before the shell's report, it would cut the hooks short, the report with
// them.
TEST_P(RunRaces, AnUnfinishedLineIsDroppedThroughASlowPromptHook) {
  if (GetParam() != "zsh") GTEST_SKIP() << "bash runs no hook of the user's before its report";
  open();
  type(precmd_defined_at_each_prompt(70) + "; echo hooked-$((8*8))\r");
  ASSERT_TRUE(m_runner->wait_output("s", "hooked-64")) << m_runner->output("s");
  const auto port = quelto_test::free_port_run(1);
  Json answer;
  for (int k = 0; k < 100; ++k) {
    answer = call("start_project", start_args("s", "echo 'open", m_root, port));
    if (answer.value("err", "") != "A command is already running in this terminal") break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(answer.value("err", ""), "The command is not complete") << answer.dump();
  const auto next = call_slow("start_project", start_args("s", "echo fine-$((7*11))", m_root, port));
  ASSERT_TRUE(next.contains("ok")) << next.dump() << "\n" << m_runner->output("s");
  ASSERT_TRUE(m_runner->wait_output("s", "fine-77")) << m_runner->output("s");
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

// Many sessions of one runner, each driven by requests sent back to back
// without waiting for their answers: the shells race each other and the
// requests, as on a busy machine.
class ManySessions : public RunRaces {
 protected:
  static std::string id_of(int k) { return fmt::format("m{}", k); }

  int send(const std::string& cmd, const Json& args) { return m_runner->send(cmd, args); }

  int send_type(int k, const std::string& data) {
    return send("write_to_pty", {{"projectId", id_of(k)}, {"data", data}});
  }

  int send_start(int k, const std::string& command, std::uint16_t port = 0) {
    return send("start_project", start_args(id_of(k), command, m_root, port == 0 ? m_port : port));
  }

  // Opens every session and waits until each shell takes commands.
  void open_all(int count) {
    for (int k = 0; k < count; ++k) {
      send("open_shell", {{"projectId", id_of(k)}, {"path", m_root.string()}});
      send_type(k, "echo ready-$((40+2))\r");
    }
    for (int k = 0; k < count; ++k) {
      ASSERT_TRUE(m_runner->wait_output(id_of(k), "ready-42")) << m_runner->output(id_of(k));
    }
  }

  std::vector<Json> exits_of(int k) {
    std::vector<Json> out;
    for (const auto& line : m_runner->lines()) {
      if (line.value("event", "") == "project-exited" && line["payload"]["project_id"] == id_of(k)) {
        out.push_back(line["payload"]);
      }
    }
    return out;
  }

  bool runs_contain(int k) {
    const auto runs = m_runner->call("list_runs", Json::object(), 60s);
    if (!runs.is_object() || !runs.contains("ok")) {
      ADD_FAILURE() << "list_runs: " << runs.dump();
      return false;
    }
    for (const auto& run : runs["ok"]) {
      if (run["project_id"] == id_of(k)) return true;
    }
    return false;
  }

  std::uint16_t m_port = quelto_test::free_port_run(1);
};

// A line typed into a shell that has just opened is read at its first
// prompt: a start right after it is refused, and nothing goes into `read`.
TEST_P(ManySessions, AStartRightAfterTheUsersFirstLineIsRefused) {
  constexpr int kSessions = 20;
  std::vector<int> starts;
  for (int k = 0; k < kSessions; ++k) {
    send("open_shell", {{"projectId", id_of(k)}, {"path", m_root.string()}});
    send_type(k, "read -r x; echo \"got-[$x]\"\r");
    starts.push_back(send_start(k, "echo INJ-$((40+2))"));
  }
  for (int k = 0; k < kSessions; ++k) {
    const auto answer = m_runner->answer(starts[k], 60s);
    EXPECT_EQ(answer.value("err", ""), "A command is already running in this terminal")
        << id_of(k) << ": " << answer.dump();
  }
  for (int k = 0; k < kSessions; ++k) send_type(k, "typed-by-hand\r");
  for (int k = 0; k < kSessions; ++k) {
    EXPECT_TRUE(m_runner->wait_output(id_of(k), "got-[typed-by-hand]")) << m_runner->output(id_of(k));
    EXPECT_EQ(m_runner->output(id_of(k)).find("INJ"), std::string::npos) << m_runner->output(id_of(k));
  }
  EXPECT_EQ(ports(), Json::array());
}

// `exit` typed at the prompt, or while the previous command still runs,
// and a start at once: the command runs in a new shell, or the start is
// refused. Never an accepted start that runs nothing.
TEST_P(ManySessions, ExitThenStartRunsTheCommandOrIsRefused) {
  constexpr int kSessions = 24;
  open_all(kSessions);
  std::vector<int> starts;
  for (int k = 0; k < kSessions; ++k) {
    // Most type `exit` while a command of their own still runs, so that the
    // shell reads it right as that command ends.
    if (k % 4 != 0) send_type(k, fmt::format("sleep 0.{}\r", 1 + k % 3));
    send_type(k, "exit\r");
    starts.push_back(send_start(k, fmt::format("echo ran-$((7*{}))", k + 1)));
  }
  for (int k = 0; k < kSessions; ++k) {
    const auto answer = m_runner->answer(starts[k], 60s);
    if (answer.contains("err")) continue;
    EXPECT_TRUE(m_runner->wait_output(id_of(k), fmt::format("ran-{}", 7 * (k + 1)), 10s))
        << id_of(k) << ": " << answer.dump() << "\n"
        << m_runner->output(id_of(k));
  }
}

// Start, Stop and Start again, sent back to back: the stop ends the whole
// line, whatever its program does with the interrupt, and the second
// command runs.
TEST_P(ManySessions, AStopEndsTheWholeLine) {
  const std::string lines[] = {
      "sleep 30; echo A-$((1+1))",
      "sh -c 'trap \"exit 0\" INT; sleep 30'; echo A-$((1+1))",
      "sh -c 'trap \"\" INT; exec sleep 30'; echo A-$((1+1))",
  };
  constexpr int kSessions = 15;
  std::vector<int> seconds;
  for (int k = 0; k < kSessions; ++k) {
    send_start(k, lines[k % 3]);
    send("stop_project", {{"projectId", id_of(k)}});
    seconds.push_back(send_start(k, fmt::format("echo B-$((2*{}))", k + 1)));
  }
  for (int k = 0; k < kSessions; ++k) {
    const auto answer = m_runner->answer(seconds[k], 60s);
    EXPECT_TRUE(answer.contains("ok")) << id_of(k) << ": " << answer.dump();
    EXPECT_TRUE(m_runner->wait_output(id_of(k), fmt::format("B-{}", 2 * (k + 1))))
        << m_runner->output(id_of(k));
  }
  EXPECT_TRUE(wait_gone(m_runner->pid(), "sleep", 10s));
  for (int k = 0; k < kSessions; ++k) {
    EXPECT_EQ(m_runner->output(id_of(k)).find("A-2"), std::string::npos) << m_runner->output(id_of(k));
  }
}

// A program of the line that lives on after the shell has reported the
// line's end (its parent ended at the interrupt; started in the background,
// it ignores the interrupt and takes a while to shut down when terminated)
// keeps the run and its port until it has ended.
TEST_P(ManySessions, ARunLastsUntilEveryProgramOfItsLineHasEnded) {
  constexpr int kSessions = 6;
  // Each session's program has a name of its own; orphaned, it is no
  // descendant of the runner any more.
  const auto name = [&](int k) { return fmt::format("lg{}", m_port + k); };
  for (int k = 0; k < kSessions; ++k) {
    quelto_test::write_file(m_root / name(k),
                            "#!/bin/sh\ntrap 'sleep 0.3; exit 0' TERM\necho lingering-$((2*3))\n"
                            "while :; do sleep 0.05; done\n");
    fs::permissions(m_root / name(k), fs::perms::owner_all);
    send_start(k, fmt::format("sh -c './{} & exec sleep 100' | cat", name(k)),
               static_cast<std::uint16_t>(m_port + k));
  }
  for (int k = 0; k < kSessions; ++k) {
    ASSERT_TRUE(m_runner->wait_output(id_of(k), "lingering-6")) << m_runner->output(id_of(k));
  }
  for (int k = 0; k < kSessions; ++k) {
    ASSERT_TRUE(call("stop_project", {{"projectId", id_of(k)}}).contains("ok"));
    // Until its event, the session holds its run while its program lives;
    // after it, the program is gone.
    for (;;) {
      const bool lingering = process_named(name(k));
      const bool listed = runs_contain(k);
      if (!exits_of(k).empty()) break;
      ASSERT_TRUE(!lingering || listed) << id_of(k) << " lost its run while its program lives";
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(process_named(name(k))) << id_of(k);
  }
  EXPECT_EQ(ports(), Json::array());
}

// A prompt hook that holds the terminal runs no command, and neither does a
// line the user dropped with Ctrl-C: a start goes in.
TEST_P(ManySessions, PromptHooksAndDroppedLinesLetAStartIn) {
  constexpr int kSessions = 8;
  open_all(kSessions);
  const std::string hook = GetParam() == "zsh" ? "__hold() { sleep 0.5 }; precmd_functions+=(__hold)"
                                               : "PROMPT_COMMAND=\"$PROMPT_COMMAND;sleep 0.5\"";
  std::vector<int> starts;
  for (int k = 0; k < kSessions; ++k) {
    if (k % 2 == 0) {
      send_type(k, hook + "; true\r");
    } else {
      send_type(k, "for i in 1 2; do\r");
      m_runner->send_line(R"({"wait_ms": 150})");
      send_type(k, "\x03");
      m_runner->send_line(R"({"wait_ms": 300})");
    }
    starts.push_back(send_start(k, fmt::format("echo in-$((3*{}))", k + 1)));
  }
  for (int k = 0; k < kSessions; ++k) {
    const auto answer = m_runner->answer(starts[k], 60s);
    EXPECT_TRUE(answer.contains("ok")) << id_of(k) << ": " << answer.dump() << "\n"
                                       << m_runner->output(id_of(k));
    EXPECT_TRUE(m_runner->wait_output(id_of(k), fmt::format("in-{}", 3 * (k + 1))))
        << m_runner->output(id_of(k));
  }
}

// A launcher that starts its server in a group or session of its own and
// waits for it: the stop ends the server too, and the run and its port last
// until it has. A server the line let go of before the stop (started with
// `setsid -f`) stays, as a terminal would leave it; so does one a line
// leaves behind when it ends by itself, which never holds the run.
TEST_P(ManySessions, AStopEndsWhatTheLineStartedInAGroupOrSessionOfItsOwn) {
  enum class Then { Stop, EndsByItself };
  enum class Server { Ends, Stays };
  struct Case {
    std::string line;
    Then then;
    Server server;
  };
  const Case cases[] = {
      {"setsid -w ./serve {}", Then::Stop, Server::Ends},
      {"python3 launch session {}", Then::Stop, Server::Ends},
      {"python3 launch group {}", Then::Stop, Server::Ends},
      {"setsid -f ./serve {}; sleep 30", Then::Stop, Server::Stays},
      {"setsid -f ./serve {}; sleep 0.2", Then::EndsByItself, Server::Stays},
  };
  quelto_test::write_file(m_root / "serve",
                          "#!/bin/sh\necho $$ > \"srv-$1\"\n"
                          "exec python3 -m http.server \"$1\" --bind 127.0.0.1 >/dev/null 2>&1\n");
  fs::permissions(m_root / "serve", fs::perms::owner_all);
  quelto_test::write_file(
      m_root / "launch",
      "import subprocess, sys\n"
      "own = {'start_new_session': True} if sys.argv[1] == 'session' else {'process_group': 0}\n"
      "subprocess.Popen(['./serve', sys.argv[2]], **own).wait()\n");
  constexpr int kRounds = 2;
  constexpr int kCases = static_cast<int>(std::size(cases));
  const auto base = quelto_test::free_port_run(kRounds * kCases);
  const auto port_of = [&](int k) { return static_cast<std::uint16_t>(base + k); };
  const auto case_of = [&](int k) -> const Case& { return cases[k % kCases]; };
  std::vector<pid_t> servers(kRounds * kCases, -1);
  const EndsProcesses end_servers(servers);
  for (int k = 0; k < kRounds * kCases; ++k) {
    const auto answer =
        call("start_project",
             start_args(id_of(k), fmt::vformat(case_of(k).line, fmt::make_format_args(port_of(k))), m_root,
                        port_of(k)));
    ASSERT_TRUE(answer.contains("ok")) << id_of(k) << ": " << answer.dump();
    ASSERT_EQ(answer["ok"]["port"], port_of(k));
  }
  for (int k = 0; k < kRounds * kCases; ++k) {
    const auto pid = wait_pid_file(m_root / fmt::format("srv-{}", port_of(k)));
    ASSERT_TRUE(pid) << id_of(k) << ": " << m_runner->output(id_of(k));
    servers[k] = *pid;
    for (int w = 0; w < 1000 && !listening(port_of(k)); ++w) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(listening(port_of(k))) << id_of(k);
  }
  for (int k = 0; k < kRounds * kCases; ++k) {
    if (case_of(k).then != Then::Stop) continue;
    ASSERT_TRUE(call("stop_project", {{"projectId", id_of(k)}}).contains("ok"));
  }
  for (int k = 0; k < kRounds * kCases; ++k) {
    const auto& c = case_of(k);
    // Until its event the run is listed while its server lives; after it,
    // the server is gone, or stays where the line had let it go.
    for (;;) {
      const bool serving = process_runs(servers[k]);
      const bool listed = runs_contain(k);
      if (!exits_of(k).empty()) break;
      if (c.server == Server::Ends) {
        ASSERT_TRUE(!serving || listed) << id_of(k) << " lost its run while its server lives";
      } else {
        ASSERT_TRUE(serving) << id_of(k);
      }
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(process_runs(servers[k]), c.server == Server::Stays) << c.line;
    EXPECT_EQ(listening(port_of(k)), c.server == Server::Stays) << c.line;
    EXPECT_EQ(exits_of(k).front()["exit_code"], c.then == Then::Stop ? 130 : 0) << c.line;
  }
  EXPECT_EQ(ports(), Json::array());
}

// A prompt hook that holds the terminal (here until the test opens its
// gate) is never taken for a command: a line typed while it runs is read
// after it, and a start then runs once both are through, or is refused with
// what holds the terminal when the hook does not end. A run ends with its
// command, while the hook that follows still runs. The hook is one of the
// shell's hook lists, or in zsh a `precmd` function, which zsh calls before
// those: typed at the prompt, or defined by the user's start-up file.
TEST_P(ManySessions, APromptHookIsNeverTheRunsCommand) {
  enum class Hook { List, PrecmdTyped, PrecmdAtStartup };
  struct Case {
    Hook hook;
    // How long after the start the hook is let through; none: not during it.
    std::optional<int> open_after_ms;
    std::string answer;
  };
  const std::string held = "The shell's prompt hook still runs in this terminal";
  std::vector<Case> cases;
  for (const auto hook : {Hook::List, Hook::PrecmdTyped, Hook::PrecmdAtStartup}) {
    if (hook != Hook::List && GetParam() != "zsh") continue;
    // By the time the gate opens.
    cases.push_back({hook, 0, ""});
    cases.push_back({hook, 700, ""});
    cases.push_back({hook, std::nullopt, held});
  }
  const int sessions = static_cast<int>(cases.size());
  const auto gate = [&](int k) { return m_root / fmt::format("gate-{}", k); };
  const auto close_gate = [&](int k) { quelto_test::write_file(gate(k), ""); };
  const auto open_gate = [&](int k) { fs::remove(gate(k)); };
  // One program for the whole wait, as a hook that sleeps is.
  const auto wait = [](const std::string& file) {
    return fmt::format("sh -c 'while [ -e {} ]; do sleep 0.05; done'", file);
  };
  const auto startup = m_runner->home() / ".oh-my-zsh";
  fs::create_directories(startup);
  std::ofstream(startup / "oh-my-zsh.sh")
      << "precmd() { [[ -z $__gate ]] || sh -c \"while [ -e $__gate ]; do sleep 0.05; done\" }\n";
  // Through the hook, when open, to the shell's editor.
  const auto settle = [&](int k) {
    const auto before = exits_of(k).size();
    ASSERT_TRUE(call("start_project", start_args(id_of(k), "true", m_root, m_port)).contains("ok"));
    for (int w = 0; w < 1000 && exits_of(k).size() == before; ++w) std::this_thread::sleep_for(10ms);
  };
  open_all(sessions);
  // The hooks are set with their gates open, and take hold at the next
  // prompt: a `precmd` typed at the prompt runs before the end report of
  // its own line, and goes after it from the next prompt on.
  for (int k = 0; k < sessions; ++k) {
    switch (cases[k].hook) {
      case Hook::List:
        send_type(k,
                  GetParam() == "zsh"
                      ? fmt::format("__gate() {{ {} }}; precmd_functions+=(__gate)\r", wait(gate(k).string()))
                      : fmt::format("__gate() {{ {}; }}; PROMPT_COMMAND=\"$PROMPT_COMMAND;__gate\"\r",
                                    wait(gate(k).string())));
        break;
      case Hook::PrecmdTyped:
        send_type(k, fmt::format("precmd() {{ {} }}\r", wait(gate(k).string())));
        break;
      case Hook::PrecmdAtStartup:
        send_type(k, fmt::format("__gate={}\r", gate(k).string()));
        break;
    }
  }
  for (int k = 0; k < sessions; ++k) ASSERT_NO_FATAL_FAILURE(settle(k));
  for (int k = 0; k < sessions; ++k) {
    close_gate(k);
    send_type(k, ":\r");
  }
  for (int k = 0; k < sessions; ++k) ASSERT_TRUE(quelto_test::wait_for_foreground(m_runner->pid(), "sleep"));
  std::this_thread::sleep_for(200ms);
  std::vector<int> starts;
  for (int k = 0; k < sessions; ++k) {
    send_type(k, "true\r");
    starts.push_back(send_start(k, fmt::format("echo in-$((3*{}))", k + 1)));
  }
  const auto sent = std::chrono::steady_clock::now();
  for (int k = 0; k < sessions; ++k) {
    if (!cases[k].open_after_ms) continue;
    std::this_thread::sleep_until(sent + std::chrono::milliseconds(*cases[k].open_after_ms));
    open_gate(k);
  }
  for (int k = 0; k < sessions; ++k) {
    const auto answer = m_runner->answer(starts[k], 60s);
    if (!cases[k].answer.empty()) {
      EXPECT_EQ(answer.value("err", ""), cases[k].answer) << id_of(k) << ": " << answer.dump();
      open_gate(k);
      continue;
    }
    ASSERT_TRUE(answer.contains("ok")) << id_of(k) << ": " << answer.dump() << "\n"
                                       << m_runner->output(id_of(k));
    EXPECT_TRUE(m_runner->wait_output(id_of(k), fmt::format("in-{}", 3 * (k + 1))))
        << m_runner->output(id_of(k));
    ASSERT_TRUE(m_runner->wait_event("project-exited", id_of(k), 10s)) << m_runner->output(id_of(k));
  }
  EXPECT_EQ(ports(), Json::array());
  for (int k = 0; k < sessions; ++k) ASSERT_NO_FATAL_FAILURE(settle(k));

  // With the gate shut, the hook after the run's command holds the terminal
  // until the test opens it: the run has ended before that.
  for (int round = 1; round <= 5; ++round) {
    for (int k = 0; k < sessions; ++k) {
      const auto before = exits_of(k).size();
      close_gate(k);
      const auto answer = call(
          "start_project", start_args(id_of(k), fmt::format("echo out-$((5*{}))", round), m_root, m_port));
      ASSERT_TRUE(answer.contains("ok")) << id_of(k) << ": " << answer.dump() << "\n"
                                         << m_runner->output(id_of(k));
      for (int w = 0; w < 1000 && exits_of(k).size() == before; ++w) std::this_thread::sleep_for(10ms);
      EXPECT_EQ(exits_of(k).size(), before + 1)
          << id_of(k) << " round " << round << ": the hook held the run";
      EXPECT_FALSE(runs_contain(k)) << id_of(k);
      open_gate(k);
      ASSERT_NO_FATAL_FAILURE(settle(k));
    }
  }
  EXPECT_EQ(ports(), Json::array());
}

// Ctrl-D, or a shell killed from outside, and a start at once: the command
// always runs, in a new shell.
TEST_P(ManySessions, AStartAfterTheShellEndedRunsInANewShell) {
  constexpr int kSessions = 16;
  constexpr int kRounds = 5;
  // The shell's process id, as it printed it under a mark of the round.
  const auto shell_of = [&](int k, const std::string& mark) -> pid_t {
    if (!m_runner->wait_output(id_of(k), mark)) return -1;
    const auto out = m_runner->output(id_of(k));
    return static_cast<pid_t>(std::stol(out.substr(out.rfind(mark) + mark.size())));
  };
  for (int round = 1; round <= kRounds; ++round) {
    const auto mark = [&](int k) { return fmt::format("shell-{}=", round * 100 + k); };
    for (int k = 0; k < kSessions; ++k) {
      send("open_shell", {{"projectId", id_of(k)}, {"path", m_root.string()}});
      send_type(k, fmt::format("echo shell-$(({}*100+{}))=$$.\r", round, k));
    }
    std::vector<pid_t> shells;
    for (int k = 0; k < kSessions; ++k) {
      shells.push_back(shell_of(k, mark(k)));
      ASSERT_GT(shells.back(), 0) << m_runner->output(id_of(k));
    }
    std::vector<int> starts;
    for (int k = 0; k < kSessions; ++k) {
      if (k % 2 == 0) {
        send_type(k, "\x04");
      } else {
        ::kill(shells[k], SIGKILL);
      }
      starts.push_back(send_start(k, fmt::format("echo ran-$(({}*{}))", round, k + 1)));
    }
    for (int k = 0; k < kSessions; ++k) {
      const auto answer = m_runner->answer(starts[k], 60s);
      ASSERT_TRUE(answer.contains("ok")) << id_of(k) << " round " << round << ": " << answer.dump();
      EXPECT_TRUE(m_runner->wait_output(id_of(k), fmt::format("ran-{}", round * (k + 1)), 10s))
          << id_of(k) << ": " << m_runner->output(id_of(k));
    }
    for (int k = 0; k < kSessions; ++k) {
      for (int w = 0; w < 1000 && runs_contain(k); ++w) std::this_thread::sleep_for(10ms);
    }
  }
}

// A moved port reaches a line with a comment, in both shells.
TEST_P(ManySessions, AMovedPortReachesALineWithAComment) {
  const auto busy = quelto_test::Listener::open(m_port);
  ASSERT_TRUE(busy);
  const auto answer =
      call("start_project", start_args("c", "true && echo \"P=$PORT\" # note", m_root, m_port));
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const auto moved = answer["ok"]["port"].get<int>();
  EXPECT_NE(moved, m_port);
  EXPECT_TRUE(m_runner->wait_output("c", fmt::format("P={}", moved))) << m_runner->output("c");
}

INSTANTIATE_TEST_SUITE_P(Shells, ManySessions, testing::Values("bash", "zsh"),
                         [](const auto& info) { return info.param; });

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
