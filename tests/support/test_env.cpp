/*
 * Helpers shared by the tests: a temporary folder removed on destruction, writers for plain files
 * and shell scripts, and a one-shot run of the command runner. That run feeds all input lines at
 * once and splits the runner's whole output back into lines.
 */
#include "support/test_env.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "infrastructure/git/git_library.hpp"
#include "infrastructure/process/spawn.hpp"

namespace {

// The application initialises libgit2 at start-up, before any thread; the test
// binary does the same before any test runs.
[[maybe_unused]] const bool g_git_library_ready =
    (quelto_app_lib::infrastructure::git::init_git_library(), true);

}  // namespace

namespace quelto_test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // Falls back to /tmp when TMPDIR is unset or empty. mkdtemp replaces the XXXXXX in place and
  // creates the folder with mode 0700.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quelto-test-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Removal errors go to ec and are ignored, so they do not throw from the destructor.
  std::filesystem::remove_all(m_path, ec);
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

void write_script(const std::filesystem::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

RunnerResult run_command_runner(const std::vector<std::string>& input,
                                const std::vector<std::string>& env) {
  TempDir home;
  namespace process = quelto_app_lib::infrastructure::process;
  process::SpawnOptions options;
  options.argv = {QUELTO_COMMAND_RUNNER};
  // HOME and TMPDIR come first, and `env` entries are appended after them. A bare NAME is passed
  // with no value.
  options.environment = {{"HOME", home.path().string()}, {"TMPDIR", home.path().string()}};
  for (const auto& entry : env) {
    const auto eq = entry.find('=');
    if (eq == std::string::npos) {
      options.environment.emplace_back(entry, std::nullopt);
    } else {
      options.environment.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
  }
  std::string text;
  for (const auto& line : input) text += line + "\n";
  options.input = text;
  options.stderr_mode = process::Output::Discard;
  options.time_limit = std::chrono::seconds(60);
  RunnerResult result;
  auto done = process::run(options);
  // When the run itself fails, the result keeps no lines and exit code -1. A status with no exit
  // code also gives -1.
  if (!done) return result;
  result.exit_code = done->status.code.value_or(-1);
  std::size_t start = 0;
  // Splits on '\n' without keeping a final empty piece: "a\n\nb\n" gives "a", "" and "b".
  while (start < done->out.size()) {
    auto end = done->out.find('\n', start);
    if (end == std::string::npos) end = done->out.size();
    result.lines.push_back(done->out.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

}  // namespace quelto_test
