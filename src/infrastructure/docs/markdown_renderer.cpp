#include "infrastructure/docs/markdown_renderer.hpp"

#include <fmt/format.h>

#include <csignal>
#include <system_error>

#include "domain/text/utf8.hpp"
#include "infrastructure/process/child_watch.hpp"
#include "infrastructure/process/spawn.hpp"

namespace quelto_app_lib::infrastructure::docs {
namespace {

namespace fs = std::filesystem;

// The renderer counts its CPU time itself; this bounds a child that gets
// little of it on a loaded machine.
constexpr int kWallTimeFactor = 15;

}  // namespace

MarkdownRenderer installed_markdown_renderer() {
  std::error_code ec;
  // "(deleted)" follows the name of a program replaced while it runs; its
  // folder is still the right one.
  const auto self = fs::read_symlink("/proc/self/exe", ec);
  return MarkdownRenderer{.program = self.parent_path() / "quelto-markdown"};
}

std::expected<std::optional<std::string>, std::string> render_markdown(const MarkdownRenderer& renderer,
                                                                       std::string markdown) {
  // Never a name looked up on PATH.
  if (!renderer.program.is_absolute())
    return std::unexpected(std::string("Cannot find the Markdown renderer"));
  process::SpawnOptions options;
  options.argv = {renderer.program.string(), std::to_string(renderer.cpu_limit.count())};
  options.input = std::move(markdown);
  options.time_limit = renderer.cpu_limit * kWallTimeFactor;
  auto done = process::run(options);
  if (!done) return std::unexpected(fmt::format("Cannot start the Markdown renderer: {}", done.error()));
  const auto& status = done->status;
  if (status.timed_out || status.signal == SIGPROF) return std::nullopt;
  if (!status.success()) {
    return std::unexpected(
        fmt::format("The Markdown renderer failed with status {}", process::shell_exit_code(status)));
  }
  // The text it was given is UTF-8, so its HTML is too unless the renderer
  // is broken; the page then shows the text unformatted.
  if (!domain::text::is_valid_utf8(done->out))
    return std::unexpected(std::string("The Markdown renderer gave text that is not UTF-8"));
  return std::move(done->out);
}

}  // namespace quelto_app_lib::infrastructure::docs
