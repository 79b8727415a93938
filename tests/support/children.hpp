#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quelto_test {

// Process ids of this process's children that ended and were never reaped.
inline std::vector<int> zombie_children() {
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
    if (state == 'Z' && ppid == ::getpid()) zombies.push_back(std::atoi(line.c_str()));
  }
  return zombies;
}

}  // namespace quelto_test
