#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quelto_app_lib::infrastructure::docs {

// The program that renders one Markdown document in a process of its own, and
// the CPU time a render may take.
struct MarkdownRenderer {
  std::filesystem::path program;
  std::chrono::milliseconds cpu_limit{2000};
};

// The renderer installed next to the running program, with the limit every
// document gets.
MarkdownRenderer installed_markdown_renderer();

// The HTML of a Markdown text (as `markdown_to_html` makes it), rendered in a
// child process, so that renders run side by side and a slow one holds up no
// other. Nothing when the render was given up: it needed more CPU time than
// the limit, or a child starved of CPU ran far past it in wall time. Fails
// with a text when the renderer cannot be started, fails otherwise or
// answers with text that is not UTF-8.
std::expected<std::optional<std::string>, std::string> render_markdown(const MarkdownRenderer& renderer,
                                                                       std::string markdown);

}  // namespace quelto_app_lib::infrastructure::docs
