#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quelto_app_lib::infrastructure::running {

// Where a started run stands, as the shell's marks tell.
enum class RunPhase {
  // Its command was typed; the shell has not reported a command start since.
  Typed,
  // The shell reported that its command started.
  Running,
  // A stop was asked for; the run lasts until the shell reports its end.
  Stopping,
};

// The session id of each started run, with its phase. Every method takes the
// lock for one step.
class RunningSessions {
 public:
  // A run is started: Typed, also over an existing entry. Until `launched`,
  // the start itself waits for the shell's answer to the typed line, so a
  // finish reported before any start is left to it.
  void start_run(const std::string& id);

  // The start has stopped waiting: from now on the marks alone end the run.
  void launched(const std::string& id);

  // The shell reported a command start: a Typed run is Running.
  void mark_command_started(const std::string& id);

  // The shell reported a command end: removes the entry of a run whose
  // command started or is being stopped, and of a typed one no start waits
  // for (the shell ran nothing). True when it did, so the run has ended.
  bool finish_command(const std::string& id);
  // Whether `finish_command` would remove the entry now.
  bool finishes(const std::string& id) const;

  // A stop is asked for: the run is Stopping. False without a run.
  bool stop(const std::string& id);

  // Removes the entry, whatever its phase. True when there was one.
  bool clear(const std::string& id);

  // Removes the entry of a run whose shell has ended; true when someone must
  // be told (no start waits for it).
  bool clear_ended(const std::string& id);

  // The phase of the id, or nothing without an entry.
  std::optional<RunPhase> phase(const std::string& id) const;

  // Waits, at most `limit`, until the id has no run; true when it has none.
  bool wait_ended(const std::string& id, std::chrono::milliseconds limit) const;

  // The ids of every recorded run, sorted.
  std::vector<std::string> ids() const;

 private:
  struct Run {
    RunPhase phase = RunPhase::Typed;
    bool launching = false;
  };

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::unordered_map<std::string, Run> m_runs;
};

// Forgets the run of a session, if any.
void clear_running(RunningSessions& running, const std::string& id);

}  // namespace quelto_app_lib::infrastructure::running
