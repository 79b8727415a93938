#include "infrastructure/running.hpp"

#include <algorithm>

namespace quelto_app_lib::infrastructure::running {

void RunningSessions::start_run(const std::string& id) {
  std::lock_guard lock(m_mutex);
  m_runs[id] = false;
}

void RunningSessions::mark_command_started(const std::string& id) {
  std::lock_guard lock(m_mutex);
  if (auto it = m_runs.find(id); it != m_runs.end()) it->second = true;
}

bool RunningSessions::finish_command(const std::string& id) {
  std::lock_guard lock(m_mutex);
  const auto it = m_runs.find(id);
  if (it == m_runs.end() || !it->second) return false;
  m_runs.erase(it);
  return true;
}

bool RunningSessions::clear(const std::string& id) {
  std::lock_guard lock(m_mutex);
  return m_runs.erase(id) > 0;
}

std::optional<bool> RunningSessions::flag(const std::string& id) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_runs.find(id);
  if (it == m_runs.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> RunningSessions::ids() const {
  std::vector<std::string> out;
  {
    std::lock_guard lock(m_mutex);
    out.reserve(m_runs.size());
    for (const auto& [id, started] : m_runs) out.push_back(id);
  }
  std::ranges::sort(out);
  return out;
}

void clear_running(RunningSessions& running, const std::string& id) { running.clear(id); }

}  // namespace quelto_app_lib::infrastructure::running
