#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quelto_app_lib::infrastructure::running {

// The session id of each started run, with whether the shell has reported
// that the run's command started. Every method takes the lock for one step.
class RunningSessions {
 public:
  // A run is started: the flag is false, also over an existing entry.
  void start_run(const std::string& id);

  // The shell reported a command start: true when the id has an entry.
  void mark_command_started(const std::string& id);

  // The shell reported a command end: removes the entry when its command had
  // started. True when it did, so the run has ended.
  bool finish_command(const std::string& id);

  // Removes the entry, whatever its flag. True when there was one.
  bool clear(const std::string& id);

  // The flag of the id, or nothing without an entry.
  std::optional<bool> flag(const std::string& id) const;

  // The ids of every recorded run, sorted.
  std::vector<std::string> ids() const;

 private:
  mutable std::mutex m_mutex;
  std::unordered_map<std::string, bool> m_runs;
};

// Forgets the run of a session, if any.
void clear_running(RunningSessions& running, const std::string& id);

}  // namespace quelto_app_lib::infrastructure::running
