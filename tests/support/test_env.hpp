#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quelto_test {

// A temporary folder removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

void write_file(const std::filesystem::path& path, const std::string& content);
void write_script(const std::filesystem::path& path, const std::string& body);

struct RunnerResult {
  std::vector<std::string> lines;
  int exit_code = -1;
};

// Runs quelto-command-runner with the given input lines. `env` entries
// "NAME=value" are set, "NAME" alone is removed; HOME and TMPDIR always point
// into a fresh temporary folder unless given.
RunnerResult run_command_runner(const std::vector<std::string>& input,
                                const std::vector<std::string>& env = {});

}  // namespace quelto_test
