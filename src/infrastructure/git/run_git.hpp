#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelto_app_lib::infrastructure::git {

struct GitRunOptions {
  // The child is ended after this long; no limit when zero.
  std::chrono::milliseconds time_limit{0};
  // Variables set for this run on top of the usual git environment.
  std::vector<std::pair<std::string, std::string>> environment;
};

// Runs the git tool in `folder` with an argument vector (no shell), stdin from
// /dev/null, prompts switched off and the variables that would point git at
// another repository removed. Success only for a normal exit with status 0;
// a failure's text is git's standard error, else its standard output, else
// "git {args} failed".
std::expected<void, std::string> run_git(const std::filesystem::path& folder,
                                         const std::vector<std::string>& arguments,
                                         const GitRunOptions& options = {});

}  // namespace quelto_app_lib::infrastructure::git
