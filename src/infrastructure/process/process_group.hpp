#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace quelto_app_lib::infrastructure::process {

// Whether any process of the group still runs (or is stopped); one that has
// ended and waits to be reaped does not count.
bool group_alive(pid_t group);

// The group of the terminal's foreground, or the shell when that group has
// no process left: a shell interrupted as its job ended may take the
// terminal back only at its next read, and until then the terminal names a
// group that is gone.
pid_t foreground_or_shell(pid_t foreground, pid_t shell);

// The program a process runs, as the system shows it: its executable and its
// arguments. A child forked by a shell shows its shell's until it runs a
// program of its own.
struct ProgramImage {
  std::string executable;
  std::string arguments;
  bool operator==(const ProgramImage&) const = default;
};

// Nothing when the process is gone or cannot be looked at.
std::optional<ProgramImage> program_image(pid_t pid);

}  // namespace quelto_app_lib::infrastructure::process
