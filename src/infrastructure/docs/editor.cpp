/*
 * Launches the user's editor command on a folder and reports failures that show early.
 * launch_editor runs the command through the login shell and polls the child until it ends or the
 * watch time passes; an exit within that time is turned into text by editor_exit_error. An editor
 * still running after the watch time is left to a detached thread that waits on it.
 */
#include "infrastructure/docs/editor.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "domain/text/utf8.hpp"
#include "infrastructure/process/detached_thread.hpp"
#include "infrastructure/process/spawn.hpp"

namespace quelto_app_lib::infrastructure::docs {
namespace {

namespace text = domain::text;
using Clock = std::chrono::steady_clock;

// $SHELL is used only when it is set, valid UTF-8 and not blank; otherwise /bin/sh.
std::string user_shell() {
  const char* value = std::getenv("SHELL");
  if (value && text::is_valid_utf8(value) && !text::trim_white_space(value).empty()) return value;
  return "/bin/sh";
}

// The text up to the first white-space code point; messages use it to name the program.
std::string_view first_word(std::string_view trimmed) {
  for (std::size_t i = 0; i < trimmed.size();) {
    const auto cp = text::code_point_at(trimmed, i);
    if (text::is_white_space(cp.value)) return trimmed.substr(0, i);
    i += cp.length;
  }
  return trimmed;
}

}  // namespace

std::optional<std::string> editor_exit_error(std::string_view command, int code) {
  const auto program = first_word(text::trim_white_space(command));
  if (code == 0) return std::nullopt;
  // 127 is the shell's exit code for a command it cannot find.
  if (code == 127) return fmt::format("Could not find `{}`. Check the editor command in Settings.", program);
  return fmt::format("`{}` exited with code {}", program, code);
}

std::expected<void, std::string> launch_editor(const std::string& folder, const std::string& command,
                                               const EditorTimings& timings) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    return std::unexpected(fmt::format("{} is not a folder", folder));
  const std::string shell = user_shell();
  const auto trimmed = text::trim_white_space(command);
  if (trimmed.empty()) return std::unexpected(std::string("Set an editor command in Settings"));

  process::SpawnOptions options;
  // "-ilc" runs the text in an interactive login shell, so the user's profile settings apply.
  // "quelto" fills $0 and the folder becomes $1, quoted in the command, so a folder with spaces
  // stays one argument.
  options.argv = {shell, "-ilc", fmt::format("{} \"$1\"", trimmed), "quelto", folder};
  options.working_dir = folder;
  options.stdout_mode = process::Output::Discard;
  options.stderr_mode = process::Output::Discard;
  auto started = process::start(options);
  if (!started) return std::unexpected(fmt::format("Could not start the editor: {}", started.error()));

  auto child = started->child;
  const auto begin = Clock::now();
  // Polls every poll interval (50 ms by default) until the watch time (3 s by default) passes. An
  // editor that ends within it has its exit checked; one still running counts as started.
  for (;;) {
    if (Clock::now() - begin >= timings.watch) {
      // Without a thread to wait for it, the editor is reaped by nobody and
      // stays a zombie once it ends; it still runs.
      (void)process::start_detached_thread("editor waiter", [child] { child->wait(); });
      return {};
    }
    const auto status = child->try_wait();
    if (!status) return std::unexpected(status.error());
    if (const auto& ended = *status) {
      if (ended->signal) return std::unexpected(fmt::format("`{}` was stopped", first_word(trimmed)));
      // An ending without an exit code counts as 0, a success.
      if (auto error = editor_exit_error(trimmed, ended->code.value_or(0))) return std::unexpected(*error);
      return {};
    }
    std::this_thread::sleep_for(timings.poll);
  }
}

}  // namespace quelto_app_lib::infrastructure::docs
