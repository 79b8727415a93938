#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quelto_app_lib::infrastructure::docs {

struct EditorTimings {
  std::chrono::milliseconds watch{3000};
  std::chrono::milliseconds poll{50};
};

// What an editor command's exit code tells the user: nothing for 0.
std::optional<std::string> editor_exit_error(std::string_view command, int code);

// Opens the folder with the user's editor command through their login shell,
// the folder passed as "$1" and never pasted into the command text. A command
// that fails within the watch time is reported; one that runs on is left to a
// waiter thread.
std::expected<void, std::string> launch_editor(const std::string& folder, const std::string& command,
                                               const EditorTimings& timings = {});

}  // namespace quelto_app_lib::infrastructure::docs
