#pragma once

#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

namespace quelto_app_lib::infrastructure::process {

// One process as `/proc` shows it.
struct ProcessStat {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  pid_t session = 0;
  char state = 0;
  // When it started, in clock ticks since boot: with the process id it names
  // the process, since an id may be given again once its process is gone.
  std::uint64_t start = 0;

  // It has ended and waits to be reaped.
  bool ended() const { return state == 'Z' || state == 'X'; }
};

// A process id together with its start: never taken for a later process
// that got the same id.
struct ProcessId {
  pid_t pid = 0;
  std::uint64_t start = 0;
  auto operator<=>(const ProcessId&) const = default;
};

inline ProcessId id_of(const ProcessStat& stat) { return {stat.pid, stat.start}; }

// Nothing once the process is gone.
std::optional<ProcessStat> read_process(pid_t pid);

// Every process that can be looked at; processes come and go while the list
// is read, and those gone by then are left out. Nothing when `/proc` itself
// could not be read through.
std::optional<std::vector<ProcessStat>> list_processes();

// The children of `parent` that have not ended.
std::vector<ProcessId> children_of(pid_t parent);

// The process is still the same one and has not ended.
bool is_running(const ProcessId& process);

// Signals the process only while it is still the same one; false when it is
// gone.
bool signal_process(const ProcessId& process, int signal);

// The earliest and the latest moment the process may have started, in
// microseconds since the Unix epoch: the system keeps the start only to the
// clock tick.
struct StartWindow {
  std::int64_t earliest_us = 0;
  std::int64_t latest_us = 0;
};
StartWindow start_window(std::uint64_t start_ticks);

}  // namespace quelto_app_lib::infrastructure::process
