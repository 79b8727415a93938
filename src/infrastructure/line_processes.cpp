/*
 * Keeps the set of processes that belong to one command line up to date from full process
 * listings, and signals them. Each scan first drops members that have ended or whose id now names
 * a later process. It then grows the set until nothing more joins: the shell's new children,
 * children of members, and processes in a group or session that a member leads.
 */
#include "infrastructure/line_processes.hpp"

#include <signal.h>

#include <map>

namespace quelto_app_lib::infrastructure::pty_manager {

LineProcesses::LineProcesses(pid_t shell, std::vector<process::ProcessId> before)
    : m_shell(shell), m_before(before.begin(), before.end()) {}

void LineProcesses::scan(ShellChildren children) {
  const auto processes = process::list_processes();
  // A look that fails keeps what was known.
  if (!processes) return;
  std::map<pid_t, process::ProcessStat> live;
  std::set<pid_t> in_use;
  for (const auto& p : *processes) {
    in_use.insert(p.group);
    in_use.insert(p.session);
    if (!p.ended()) live.emplace(p.pid, p);
  }
  // A member whose id is missing from the live list, or whose start differs, is no longer the same
  // process, so it goes.
  std::erase_if(m_members, [&](const process::ProcessId& m) {
    const auto it = live.find(m.pid);
    return it == live.end() || it->second.start != m.start;
  });
  // A led id stays while any listed process, ended ones included, still uses it as its group or
  // session.
  std::erase_if(m_led, [&](pid_t id) { return !in_use.contains(id); });
  std::set<pid_t> member_pids;
  for (const auto& m : m_members) member_pids.insert(m.pid);

  const auto take = [&](const process::ProcessStat& p) {
    m_members.insert(process::id_of(p));
    member_pids.insert(p.pid);
    if (p.group == p.pid) m_led.insert(p.pid);
    if (p.session == p.pid) m_led.insert(p.pid);
  };
  // The erase above left only members found in `live`, so at() finds each one; taking it again
  // records any group or session it leads now.
  for (const auto& m : m_members) take(live.at(m.pid));
  // A child is listed before its parent when its id came round again: the
  // look is repeated until it takes in nothing more.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, p] : live) {
      if (member_pids.contains(pid)) continue;
      // The shell's children count only while they still belong to the line, and never those that
      // were there before it was typed.
      const bool of_shell = p.parent == m_shell && children == ShellChildren::OfTheLine &&
                            !m_before.contains(process::id_of(p));
      if (of_shell || member_pids.contains(p.parent) || m_led.contains(p.group) ||
          m_led.contains(p.session)) {
        take(p);
        grew = true;
      }
    }
  }
}

void LineProcesses::signal_all(int signal) const {
  for (const auto& m : m_members) {
    // A stopped process holds a signal until it is continued, so SIGCONT follows each signal that
    // was delivered; SIGKILL needs none.
    if (process::signal_process(m, signal) && signal != SIGKILL) process::signal_process(m, SIGCONT);
  }
}

}  // namespace quelto_app_lib::infrastructure::pty_manager
