#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quelto_test {

// Process ids of this process's children, ended but unreaped (zombies) or,
// with Which::Any, also still running.
enum class Which { Zombies, Any };

inline std::vector<int> zombie_children(Which which = Which::Zombies) {
  std::vector<int> zombies;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold blanks, so read after ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 4 > line.size()) continue;
    char state = line[close + 2];
    const int ppid = std::atoi(line.c_str() + close + 4);
    if ((which == Which::Any || state == 'Z') && ppid == ::getpid())
      zombies.push_back(std::atoi(line.c_str()));
  }
  return zombies;
}

// Waits until every child has ended and been reaped. The bound is generous:
// on a loaded machine a reaper thread may wait long for its turn, and a
// child that is never reaped fails after it all the same.
inline bool children_all_reaped(std::chrono::milliseconds bound = std::chrono::seconds(15)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!zombie_children(Which::Any).empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::usleep(20'000);
  }
  return true;
}

}  // namespace quelto_test
