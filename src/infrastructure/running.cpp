/*
 * Keeps, under one mutex, each session's started run: its phase and whether its start still waits
 * for the shell's answer (`launching`). Starts add Typed entries, the shell's start mark moves
 * them to Running, and a stop marks them Stopping. finish_command, clear and clear_ended remove
 * entries and notify the condition variable, which wakes wait_ended. While a start is launching a
 * Typed run, finish_command leaves the entry alone and clear_ended reports nothing to tell.
 */
#include "infrastructure/running.hpp"

#include <algorithm>

namespace quelto_app_lib::infrastructure::running {

void RunningSessions::start_run(const std::string& id) {
  std::lock_guard lock(m_mutex);
  // Replaces any earlier entry for the id; until `launched`, finish_command on this Typed entry
  // returns false.
  m_runs[id] = Run{RunPhase::Typed, true};
}

void RunningSessions::launched(const std::string& id) {
  std::lock_guard lock(m_mutex);
  if (auto it = m_runs.find(id); it != m_runs.end()) it->second.launching = false;
}

void RunningSessions::mark_command_started(const std::string& id) {
  std::lock_guard lock(m_mutex);
  // Only Typed moves on, so a start mark arriving after a stop leaves the run Stopping.
  if (auto it = m_runs.find(id); it != m_runs.end() && it->second.phase == RunPhase::Typed) {
    it->second.phase = RunPhase::Running;
  }
}

namespace {

// A typed run whose start still waits for the shell's answer is left to it.
template <class Runs>
auto finishing(Runs& runs, const std::string& id) {
  const auto it = runs.find(id);
  if (it == runs.end()) return runs.end();
  // Running or Stopping entries are always returned here, whatever `launching` holds.
  if (it->second.phase == RunPhase::Typed && it->second.launching) return runs.end();
  return it;
}

}  // namespace

bool RunningSessions::finish_command(const std::string& id) {
  {
    std::lock_guard lock(m_mutex);
    const auto it = finishing(m_runs, id);
    if (it == m_runs.end()) return false;
    m_runs.erase(it);
  }
  // Notified only after a removal, with the lock released.
  m_changed.notify_all();
  return true;
}

bool RunningSessions::finishes(const std::string& id) const {
  std::lock_guard lock(m_mutex);
  return finishing(m_runs, id) != m_runs.end();
}

bool RunningSessions::stop(const std::string& id) {
  std::lock_guard lock(m_mutex);
  const auto it = m_runs.find(id);
  if (it == m_runs.end()) return false;
  it->second.phase = RunPhase::Stopping;
  it->second.launching = false;
  return true;
}

bool RunningSessions::clear(const std::string& id) {
  bool removed;
  {
    std::lock_guard lock(m_mutex);
    removed = m_runs.erase(id) > 0;
  }
  if (removed) m_changed.notify_all();
  return removed;
}

bool RunningSessions::clear_ended(const std::string& id) {
  bool tell = false;
  {
    std::lock_guard lock(m_mutex);
    const auto it = m_runs.find(id);
    if (it == m_runs.end()) return false;
    // A start still waiting for its typed line learns of the end itself.
    tell = !(it->second.phase == RunPhase::Typed && it->second.launching);
    m_runs.erase(it);
  }
  m_changed.notify_all();
  return tell;
}

std::optional<RunPhase> RunningSessions::phase(const std::string& id) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_runs.find(id);
  if (it == m_runs.end()) return std::nullopt;
  return it->second.phase;
}

bool RunningSessions::wait_ended(const std::string& id, std::chrono::milliseconds limit) const {
  std::unique_lock lock(m_mutex);
  // The predicate is checked before any wait, so an id already absent returns true at once; after
  // the limit it returns the predicate's last value.
  return m_changed.wait_for(lock, limit, [&] { return !m_runs.contains(id); });
}

std::vector<std::string> RunningSessions::ids() const {
  std::vector<std::string> out;
  {
    std::lock_guard lock(m_mutex);
    out.reserve(m_runs.size());
    for (const auto& [id, started] : m_runs) out.push_back(id);
  }
  // Sorted because the map's iteration order is unspecified.
  std::ranges::sort(out);
  return out;
}

void clear_running(RunningSessions& running, const std::string& id) { running.clear(id); }

}  // namespace quelto_app_lib::infrastructure::running
