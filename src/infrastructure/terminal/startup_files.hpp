#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelto_app_lib::infrastructure::terminal {

// How to start a session's shell once its start-up files are written.
struct ShellLaunch {
  std::vector<std::string> argv;
  // Set on top of the application's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};

// The temporary folder: TMPDIR, else /tmp.
std::filesystem::path temp_folder();

// Writes the start-up files of a session rooted at `root` into `temp_dir`
// and tells how to start its shell: `zsh` when given, else bash. The files
// are created anew, mode 0600, never through a link; the zsh folder is private
// (mode 0700) and one that is not (another owner, a wider mode, a link) is
// refused.
std::expected<ShellLaunch, std::string> prepare_shell(const std::filesystem::path& temp_dir,
                                                      std::string_view session_id,
                                                      std::string_view root,
                                                      const std::optional<std::string>& zsh);

}  // namespace quelto_app_lib::infrastructure::terminal
