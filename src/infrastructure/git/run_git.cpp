/*
 * Runs the git tool as a child process and reduces its outcome to success or a readable error
 * text. The argument vector gets "git" in front. The child's environment list first removes the
 * variables that redirect git, then turns off terminal prompts, then appends the caller's
 * variables after them.
 */
#include "infrastructure/git/run_git.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "domain/text/utf8.hpp"
#include "infrastructure/process/spawn.hpp"

namespace quelto_app_lib::infrastructure::git {
namespace {

// Inherited variables that make git act on a repository other than the one in
// its working folder.
constexpr const char* kRedirectVariables[] = {
    "GIT_DIR",          "GIT_WORK_TREE",   "GIT_INDEX_FILE",
    "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_COMMON_DIR",
    "GIT_NAMESPACE"};

std::string cleaned(const std::string& bytes) {
  return std::string(domain::text::trim_white_space(domain::text::decode_utf8_lossy(bytes)));
}

std::string duration_text(std::chrono::milliseconds limit) {
  // Whole seconds read as seconds; e.g. 120000 ms gives "120 seconds" and 1500 ms gives "1500 ms".
  if (limit.count() % 1000 == 0) return fmt::format("{} seconds", limit.count() / 1000);
  return fmt::format("{} ms", limit.count());
}

}  // namespace

std::expected<void, std::string> run_git(const std::filesystem::path& folder,
                                         const std::vector<std::string>& arguments,
                                         const GitRunOptions& options) {
  process::SpawnOptions spawn;
  spawn.argv.reserve(arguments.size() + 1);
  spawn.argv.push_back("git");
  spawn.argv.insert(spawn.argv.end(), arguments.begin(), arguments.end());
  spawn.working_dir = folder;
  for (const char* name : kRedirectVariables) spawn.environment.emplace_back(name, std::nullopt);
  spawn.environment.emplace_back("GIT_TERMINAL_PROMPT", "0");
  for (const auto& [name, value] : options.environment) spawn.environment.emplace_back(name, value);
  spawn.time_limit = options.time_limit;

  const auto done = process::run(spawn);
  // An error from the spawn layer itself is passed on unchanged.
  if (!done) return std::unexpected(done.error());
  if (done->status.success()) return {};
  // A timeout is reported before any output is looked at, and the message names the arguments and
  // the limit.
  if (done->status.timed_out) {
    return std::unexpected(fmt::format("git {} was stopped after {}", fmt::join(arguments, " "),
                                       duration_text(options.time_limit)));
  }
  // Output is decoded leniently and trimmed, so output made only of white space falls through to
  // the next source.
  if (auto text = cleaned(done->err); !text.empty()) return std::unexpected(std::move(text));
  if (auto text = cleaned(done->out); !text.empty()) return std::unexpected(std::move(text));
  return std::unexpected(fmt::format("git {} failed", fmt::join(arguments, " ")));
}

}  // namespace quelto_app_lib::infrastructure::git
