#pragma once

#include <sys/types.h>

#include <set>
#include <vector>

#include "infrastructure/process/process_tree.hpp"

namespace quelto_app_lib::infrastructure::pty_manager {

// Whether the shell's new children still belong to the command line: until
// the shell reports the line's end they do; after it they are its prompt
// hooks.
enum class ShellChildren { OfTheLine, NotOfTheLine };

// The processes of one command line that a stop ends, whatever their group
// or session: what the shell started for the line, what those started in
// turn, and what joined a group or session one of them leads. A process
// that had left the line's tree before it was first looked at (a daemon
// that forked twice) is not followed, as a terminal would not follow it.
class LineProcesses {
 public:
  LineProcesses() = default;
  // `before`: the shell's children from before the line was typed; they
  // and theirs are the user's own.
  LineProcesses(pid_t shell, std::vector<process::ProcessId> before);

  // Takes in the line's new processes and drops those that have ended.
  void scan(ShellChildren children);

  // None is left, as of the last scan.
  bool empty() const { return m_members.empty(); }
  std::size_t size() const { return m_members.size(); }

  // Sends `signal` to each; a stopped one takes it once it goes on.
  void signal_all(int signal) const;

 private:
  pid_t m_shell = -1;
  std::set<process::ProcessId> m_before;
  std::set<process::ProcessId> m_members;
  // Groups and sessions led by a member, kept while any process is in them:
  // their ids are given to no new process until then.
  std::set<pid_t> m_led;
};

}  // namespace quelto_app_lib::infrastructure::pty_manager
