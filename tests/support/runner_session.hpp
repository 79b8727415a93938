#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "support/test_env.hpp"

namespace quelto_test {

using quelto_app_lib::Json;
using namespace std::chrono_literals;

// A live quelto-command-runner driven one request at a time, its output read
// as it comes, so that a test waits for what it expects instead of sleeping.
// HOME and TMPDIR point into a temporary folder of its own.
class RunnerSession {
 public:
  // `launcher` is put in front of the runner's path, e.g. a program that
  // sets limits and then runs it in its place.
  explicit RunnerSession(const std::vector<std::string>& env = {},
                         const std::vector<std::string>& launcher = {});
  ~RunnerSession();
  RunnerSession(const RunnerSession&) = delete;
  RunnerSession& operator=(const RunnerSession&) = delete;

  const std::filesystem::path& home() const { return m_home.path(); }
  pid_t pid() const { return m_pid; }

  // Sends one raw line, as it is.
  void send_line(const std::string& line);
  // Sends a request without waiting; returns its id.
  int send(const std::string& cmd, const Json& args = Json::object());
  // Sends a request and waits for its answer line ({"id":..,"ok":..} or "err").
  Json call(const std::string& cmd, const Json& args = Json::object(),
            std::chrono::milliseconds timeout = 20s);
  // The answer of an earlier `send`.
  Json answer(int id, std::chrono::milliseconds timeout = 20s);

  // Waits until the session's output, as the events carried it, contains `text`.
  bool wait_output(const std::string& session, const std::string& text,
                   std::chrono::milliseconds timeout = 20s);
  // Waits for an event of that name for the session; gives its payload.
  std::optional<Json> wait_event(const std::string& event, const std::string& session,
                                 std::chrono::milliseconds timeout = 20s);

  // Every line read so far, in order.
  std::vector<Json> lines() const;
  std::string output(const std::string& session) const;

  // Stops reading the runner's output, as a page that falls behind would.
  void pause_reading();
  void resume_reading();

  // Closes the input and waits for the runner to end; its exit code.
  int finish();

 private:
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  void read_loop();

  TempDir m_home;
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  int m_next_id = 1;
  std::thread m_reader;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Json> m_lines;
  bool m_paused = false;
  bool m_ended = false;
  std::optional<int> m_exit_code;
};

// Children of `pid` that have ended and wait to be reaped.
std::vector<pid_t> zombie_children(pid_t pid);

// Every process below `pid`, with its command name.
std::vector<std::pair<pid_t, std::string>> descendants(pid_t pid);

// Waits until a process of that name below `root` runs in the foreground
// of its terminal, where Ctrl-C reaches it.
bool wait_for_foreground(pid_t root, const std::string& name,
                         std::chrono::milliseconds timeout = 10s);

// Resident memory of a process in KiB.
long resident_kib(pid_t pid);

}  // namespace quelto_test
