#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_env.hpp"

namespace quelto_test {

// One entry of a fixture folder: a path ending in '/' is a folder, content
// starting with "->" makes a symbolic link to the rest, "|fifo" a FIFO, and
// anything else a file with that content.
struct FixtureEntry {
  std::string path;
  std::string content;
};

inline void make_tree(const std::filesystem::path& root, const std::vector<FixtureEntry>& entries) {
  for (const auto& entry : entries) {
    const auto path = root / entry.path;
    if (entry.path.ends_with('/')) {
      std::filesystem::create_directories(path);
    } else if (entry.content.starts_with("->")) {
      std::filesystem::create_directories(path.parent_path());
      std::filesystem::create_symlink(entry.content.substr(2), path);
    } else if (entry.content == "|fifo") {
      std::filesystem::create_directories(path.parent_path());
      ::mkfifo(path.c_str(), 0644);
    } else {
      write_file(path, entry.content);
    }
  }
}

}  // namespace quelto_test
