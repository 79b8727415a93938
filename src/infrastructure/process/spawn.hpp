#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "infrastructure/process/fd.hpp"

namespace quelto_app_lib::infrastructure::process {

enum class Output { Capture, Discard };

struct SpawnOptions {
  // argv[0] is looked up on `search_path` when it holds no '/'.
  std::vector<std::string> argv;
  // The PATH used to find argv[0]; the application's own PATH when absent.
  std::optional<std::string> search_path;
  std::optional<std::filesystem::path> working_dir;
  // Variables set (value) or removed (nullopt) in the child's environment;
  // every other variable is inherited.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // Written to the child's standard input, which is then closed (run() only);
  // when absent, standard input is the null device: a child never reads what
  // was meant for the application.
  std::optional<std::string> input;
  Output stdout_mode = Output::Capture;
  Output stderr_mode = Output::Capture;
  // The child and its process group are killed after this long; no limit when
  // zero. run() only.
  std::chrono::milliseconds time_limit{0};
};

struct ExitStatus {
  std::optional<int> code;    // set for a normal exit
  std::optional<int> signal;  // set when ended by a signal
  bool timed_out = false;     // killed because the time limit passed

  bool success() const { return code == 0 && !timed_out; }
};

struct Completed {
  ExitStatus status;
  std::string out;
  std::string err;
};

// Looks a program name up on a PATH-style list; names with a '/' are taken as they are.
std::optional<std::filesystem::path> find_program(const std::string& name,
                                                  const std::string& search_path);

// Runs a child to its end: posix_spawn with an argument vector (no shell), its
// own session, default signal dispositions and an empty mask, both output pipes
// drained together. Fails only when the child cannot be started, with the
// operating system's text.
std::expected<Completed, std::string> run(const SpawnOptions& options);

// A child that runs on after start(). It is reaped exactly once, by whichever
// of try_wait() and wait() first sees it end; both may be called from any
// thread.
class Child {
 public:
  explicit Child(pid_t pid) : m_pid(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return m_pid; }

  // Whether the child has ended, without blocking: its status once it has,
  // nothing while it runs, or the operating system's text when asking fails.
  std::expected<std::optional<ExitStatus>, std::string> try_wait();

  // Blocks until the child ends and answers its status.
  ExitStatus wait();

 private:
  const pid_t m_pid;
  std::mutex m_mutex;
  std::optional<ExitStatus> m_status;
};

struct Started {
  std::shared_ptr<Child> child;
  // Reading ends of the child's standard output and standard error, set for
  // the streams whose mode is Output::Capture.
  Fd out;
  Fd err;
};

// Starts a long-lived child the way run() does (argument vector, own session,
// default signals, close-on-exec descriptors) and hands back its pipes instead
// of draining them. Fails only when the child cannot be started, with the
// operating system's text; a missing program is told apart from the exit
// status 127 that a shell would give.
std::expected<Started, std::string> start(const SpawnOptions& options);

// Starts a long-lived child on a terminal the way run() does, with the
// terminal at `terminal_path` as its controlling terminal and its standard
// input, output and error; no other descriptor is passed on. Only argv,
// search_path, working_dir and environment of the options apply. The caller
// reaps the child (ChildWatch).
std::expected<pid_t, std::string> start_in_terminal(const SpawnOptions& options,
                                                    const std::string& terminal_path);

}  // namespace quelto_app_lib::infrastructure::process
