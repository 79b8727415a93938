/*
 * Starts the command runner as a child process with pipes on its stdin and stdout, so a test can
 * exchange JSON lines with it while a background thread collects everything it prints. Requests go
 * out through send_line on the caller's thread. read_loop appends parsed lines to m_lines under
 * m_mutex and signals m_changed. Every waiting method (answer, wait_output, wait_event) checks its
 * condition through wait_until. finish closes the input, waits for the reader to see the end and
 * reaps the child, and the destructor calls it. The free functions below read /proc snapshots to
 * inspect the runner's process tree.
 */
#include "support/runner_session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quelto_test {

RunnerSession::RunnerSession(const std::vector<std::string>& env, const std::vector<std::string>& launcher) {
  // The child's environment is built in three layers. First HOME and TMPDIR point at the session's
  // folder. Then `env` entries are applied, and they can replace those two. Last come the
  // inherited variables whose names are not overridden. A bare NAME maps to nullopt, which drops
  // the inherited value and adds nothing. For example, env {"FOO=1", "HOME"} gives FOO=1 and no
  // HOME at all.
  std::map<std::string, std::optional<std::string>> overrides{{"HOME", m_home.path().string()},
                                                              {"TMPDIR", m_home.path().string()}};
  for (const auto& entry : env) {
    const auto eq = entry.find('=');
    if (eq == std::string::npos) {
      overrides[entry] = std::nullopt;
    } else {
      overrides[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  std::vector<std::string> env_strings;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    if (!overrides.contains(entry.substr(0, entry.find('=')))) env_strings.push_back(entry);
  }
  for (const auto& [name, value] : overrides) {
    if (value) env_strings.push_back(name + "=" + *value);
  }
  // envp points into env_strings, so both must stay alive until posix_spawn has returned.
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  int in[2], out[2];
  // Both pipes are close-on-exec, so the parent's ends do not stay open in the runner. The dup2
  // actions give the child copies on stdin and stdout that are not close-on-exec.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // The runner's stderr goes to /dev/null, so only stdout lines reach read_loop.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> argv_strings = launcher;
  // The runner's path comes after the launcher words. posix_spawn does no PATH search and runs
  // argv[0] as the program, so a non-empty launcher must start with a usable path.
  argv_strings.push_back(QUELTO_COMMAND_RUNNER);
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const int rc = ::posix_spawn(&m_pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // The parent closed the child's pipe ends above, so once the runner exits, reading m_out sees
  // end of file and read_loop stops.
  if (rc != 0) throw std::runtime_error("cannot start the command runner");
  m_in = in[1];
  m_out = out[0];
  // The reader starts only after m_in and m_out are set, because read_loop reads m_out from its
  // own thread.
  m_reader = std::thread([this] { read_loop(); });
}

RunnerSession::~RunnerSession() { finish(); }

// Runs on m_reader until the runner's output ends. Before each read it blocks while m_paused is
// set, so a paused session stops draining the pipe and the runner's writes eventually stall. Each
// chunk is split on newlines, and a trailing partial line stays in `pending`: pending "x\ny"
// parses x and keeps y.
void RunnerSession::read_loop() {
  std::string pending;
  char buffer[65536];
  for (;;) {
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [&] { return !m_paused; });
    }
    const auto n = ::read(m_out, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the runner closed its stdout. Any error other than EINTR also ends reading, and
    // both cases mark the session ended.
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::vector<Json> parsed;
    std::size_t start = 0;
    for (auto end = pending.find('\n'); end != std::string::npos;
         end = pending.find('\n', start)) {
      // Parsing happens outside the lock so waiting threads are not held up. The lookups below
      // only match lines for which is_object() holds.
      parsed.push_back(Json::parse(pending.substr(start, end - start), nullptr, false));
      start = end + 1;
    }
    pending.erase(0, start);
    if (!parsed.empty()) {
      std::lock_guard lock(m_mutex);
      for (auto& line : parsed) m_lines.push_back(std::move(line));
      m_changed.notify_all();
    }
  }
  // Setting m_ended wakes every waiter, so wait_until returns early instead of running out its
  // timeout.
  std::lock_guard lock(m_mutex);
  m_ended = true;
  m_changed.notify_all();
}

int RunnerSession::send(const std::string& cmd, const Json& args) {
  // Ids start at 1 and grow by one per request. answer() matches the answer line carrying the same
  // id.
  const int id = m_next_id++;
  Json request = Json::object();
  request["id"] = id;
  request["cmd"] = cmd;
  request["args"] = args;
  send_line(request.dump());
  return id;
}

void RunnerSession::send_line(const std::string& text) {
  const std::string line = text + "\n";
  std::string_view rest = line;
  // write may take only part of the line, so the loop keeps sending the rest until the whole line,
  // newline included, is written.
  while (!rest.empty()) {
    const auto n = ::write(m_in, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the command runner does not take requests");
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Scans every line read so far, so an answer that arrived before this call is still found. If the
// time runs out or the runner ends first, the default-constructed Json is returned.
Json RunnerSession::answer(int id, std::chrono::milliseconds timeout) {
  Json found;
  wait_until(
      [&] {
        for (const auto& line : m_lines) {
          if (line.is_object() && line.contains("id") && line["id"] == id) {
            found = line;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

Json RunnerSession::call(const std::string& cmd, const Json& args,
                         std::chrono::milliseconds timeout) {
  return answer(send(cmd, args), timeout);
}

bool RunnerSession::wait_until(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  // done() runs under m_mutex, so it can read m_lines directly. The wait also stops once the
  // reader has ended. The final done() makes the result true only if the condition really holds,
  // so it is false when the runner exited without the expected line.
  return m_changed.wait_for(lock, timeout, [&] { return done() || m_ended; }) && done();
}

// Joins the data of every pty-output event for that project_id, in arrival order.
std::string RunnerSession::output(const std::string& session) const {
  std::lock_guard lock(m_mutex);
  std::string text;
  for (const auto& line : m_lines) {
    if (line.is_object() && line.value("event", "") == "pty-output" &&
        line["payload"]["project_id"] == session) {
      text += line["payload"]["data"].get<std::string>();
    }
  }
  return text;
}

bool RunnerSession::wait_output(const std::string& session, const std::string& text,
                                std::chrono::milliseconds timeout) {
  // Rebuilding the text on every change keeps this simple; outputs are small.
  return wait_until(
      [&] {
        // The search runs over the joined text, so `text` split across two events is still found.
        std::string all;
        for (const auto& line : m_lines) {
          if (line.is_object() && line.value("event", "") == "pty-output" &&
              line["payload"]["project_id"] == session) {
            all += line["payload"]["data"].get<std::string>();
          }
        }
        return all.find(text) != std::string::npos;
      },
      timeout);
}

// Gives the payload of the first matching event read so far, including one that arrived before the
// call. Gives nullopt on timeout or when the runner ends first.
std::optional<Json> RunnerSession::wait_event(const std::string& event,
                                              const std::string& session,
                                              std::chrono::milliseconds timeout) {
  std::optional<Json> found;
  wait_until(
      [&] {
        for (const auto& line : m_lines) {
          if (line.is_object() && line.value("event", "") == event &&
              line["payload"]["project_id"] == session) {
            found = line["payload"];
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

std::vector<Json> RunnerSession::lines() const {
  std::lock_guard lock(m_mutex);
  // Returns a copy taken under the lock, so the caller can inspect it while the reader keeps
  // appending.
  return m_lines;
}

void RunnerSession::pause_reading() {
  std::lock_guard lock(m_mutex);
  m_paused = true;
}

void RunnerSession::resume_reading() {
  std::lock_guard lock(m_mutex);
  m_paused = false;
  // Wakes read_loop, which waits on m_changed while paused.
  m_changed.notify_all();
}

int RunnerSession::finish() {
  // A later call, including the one from the destructor, returns the stored code without touching
  // the closed descriptors.
  if (m_exit_code) return *m_exit_code;
  // Reading must resume first, or a paused reader never reaches end of file and m_ended is never
  // set.
  resume_reading();
  if (m_in >= 0) ::close(m_in);
  m_in = -1;
  // The runner ends at the end of its input; one that hangs is stopped.
  {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, 20s, [&] { return m_ended; })) ::kill(m_pid, SIGKILL);
  }
  if (m_reader.joinable()) m_reader.join();
  ::close(m_out);
  int status = 0;
  while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A runner ended by a signal, including the SIGKILL above, reports -1.
  m_exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return *m_exit_code;
}

namespace {

// One process as read from /proc/<pid>/stat. state is the one-letter code, such as 'Z' for a
// zombie.
struct ProcStat {
  pid_t pid;
  pid_t ppid;
  char state;
  std::string name;
  pid_t pgrp = 0;
  pid_t foreground = 0;  // the foreground group of its terminal
};

std::vector<ProcStat> all_processes() {
  std::vector<ProcStat> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const auto name = entry.path().filename().string();
    // Only all-digit entries are processes, so others such as "self" are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string text;
    // A process that ends meanwhile fails the read, which libstdc++ throws.
    try {
      std::ifstream in(entry.path() / "stat");
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
      continue;
    }
    // The command name can hold spaces and ')', so it is taken from the first '(' to the last ')'.
    // For "42 (a b) S 1 42 42 0 -1" the name is "a b". The fields after ") " read as state S, ppid
    // 1, pgrp 42, session 42, tty 0 and foreground -1.
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    ProcStat stat{static_cast<pid_t>(std::stol(name)), 0, '?', text.substr(open + 1, close - open - 1)};
    long session = 0, tty = 0;
    rest >> stat.state >> stat.ppid >> stat.pgrp >> session >> tty >> stat.foreground;
    out.push_back(stat);
  }
  return out;
}

}  // namespace

// Lists direct children only, matched by parent pid and state 'Z' in one snapshot.
std::vector<pid_t> zombie_children(pid_t pid) {
  std::vector<pid_t> out;
  for (const auto& p : all_processes()) {
    if (p.ppid == pid && p.state == 'Z') out.push_back(p.pid);
  }
  return out;
}

// Walks one snapshot with a stack of parents, so grandchildren are found through their parent's
// entry. Each child is listed before its own children.
std::vector<std::pair<pid_t, std::string>> descendants(pid_t pid) {
  const auto processes = all_processes();
  std::vector<std::pair<pid_t, std::string>> out;
  std::vector<pid_t> parents{pid};
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    for (const auto& p : processes) {
      if (p.ppid != parent) continue;
      out.emplace_back(p.pid, p.name);
      parents.push_back(p.pid);
    }
  }
  return out;
}

// Polls every 10 ms until the deadline. A process is in the foreground when its group equals its
// terminal's foreground group. descendants takes its own snapshot, so a process gone between the
// two reads is skipped.
bool wait_for_foreground(pid_t root, const std::string& name, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto processes = all_processes();
    for (const auto& [pid, process_name] : descendants(root)) {
      if (process_name != name) continue;
      for (const auto& p : processes) {
        if (p.pid == pid && p.pgrp == p.foreground) return true;
      }
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The VmRSS line reads like "VmRSS:   1234 kB". stol skips the spaces and stops at " kB", giving
// 1234. The result is -1 when no such line is read.
long resident_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace quelto_test
