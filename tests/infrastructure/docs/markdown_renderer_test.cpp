/*
 * Tests render_markdown, which runs the Markdown conversion in a separate renderer program under a
 * CPU-time limit. The outer expected carries an error string when the program cannot run or
 * answers badly. The inner optional is empty when the limit stopped the render. The tests check
 * that the child's output matches markdown_to_html run in process, that costly inputs are given
 * up, and the wording of each failure.
 */
#include "infrastructure/docs/markdown_renderer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "infrastructure/docs/markdown_html.hpp"
#include "support/test_env.hpp"

namespace {

namespace docs = quelto_app_lib::infrastructure::docs;
using namespace std::chrono_literals;

// QUELTO_MARKDOWN_RENDERER is a macro naming the renderer program, and cpu_limit caps the child's
// CPU time.
docs::MarkdownRenderer renderer(std::chrono::milliseconds cpu_limit) {
  return {.program = QUELTO_MARKDOWN_RENDERER, .cpu_limit = cpu_limit};
}

// Appends whole copies of piece while they fit, so the result is never longer than bytes and never
// ends mid-piece.
std::string repeat(const std::string& piece, std::size_t bytes) {
  std::string out;
  while (out.size() + piece.size() <= bytes) out += piece;
  return out;
}

TEST(MarkdownRenderer, RendersAsTheLibraryDoesInProcess) {
  const std::string changelog =
      repeat("## 1.0.0\n\n* Fix `x` ([#1](https://example.com/1)) www.example.com\n\n", 390'000);
  // Empty text, a table with strikethrough and a changelog of nearly 390,000 bytes must each
  // finish within 2000ms of CPU time and equal the in-process output.
  for (const std::string& text : {std::string(), std::string("| a |\n|---|\n| ~~b~~ |\n"), changelog}) {
    const auto html = docs::render_markdown(renderer(2000ms), text);
    ASSERT_TRUE(html.has_value()) << html.error();
    ASSERT_TRUE(html->has_value());
    EXPECT_EQ(**html, docs::markdown_to_html(text));
  }
}

TEST(MarkdownRenderer, GivesUpARenderThatNeedsMoreCpuThanTheLimit) {
  // Each takes the library many seconds at the size a document is read to.
  std::string table_row = repeat("|a", 200'000) + "\n" + repeat("|-", 200'000) + "\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"images without end", repeat("![[]()", 400'000)},
      {"one run of www autolinks", repeat("www.a_", 400'000)},
      {"a table row of 100,000 cells", table_row},
  };
  for (const auto& c : cases) {
    // 300ms is far below what these inputs need. The outer result is still a value, but the inner
    // one is empty.
    const auto html = docs::render_markdown(renderer(300ms), c.text);
    ASSERT_TRUE(html.has_value()) << c.name << ": " << html.error();
    EXPECT_FALSE(html->has_value()) << c.name;
  }
  // Killed while the text is still being handed over.
  const auto early = docs::render_markdown(renderer(1ms), repeat("![[]()", 400'000));
  ASSERT_TRUE(early.has_value()) << early.error();
  EXPECT_FALSE(early->has_value());
}

TEST(MarkdownRenderer, FailsWhenTheRendererCannotRunOrAnswersBadly) {
  const quelto_test::TempDir dir;
  quelto_test::write_script(dir / "crashes", "cat >/dev/null\nkill -SEGV $$\n");
  // \377 is a lone 0xFF byte, which never occurs in valid UTF-8.
  quelto_test::write_script(dir / "not-utf8", "cat >/dev/null\nprintf '<p>\\377</p>'\n");
  const struct {
    const char* name;
    std::string program;
    const char* error;
  } cases[] = {
      {"missing", "/nonexistent/quelto-markdown",
       "Cannot start the Markdown renderer: No such file or directory"},
      {"not found on PATH", "quelto-markdown", "Cannot find the Markdown renderer"},
      {"fails", "/bin/false", "The Markdown renderer failed with status 1"},
      {"crashes", (dir / "crashes").string(), "The Markdown renderer failed with status 139"},
      {"answers bytes that are not UTF-8", (dir / "not-utf8").string(),
       "The Markdown renderer gave text that is not UTF-8"},
  };
  for (const auto& c : cases) {
    // cpu_limit is left at its default. The crashing script's status of 139 is 128 plus the signal
    // number 11 of SIGSEGV.
    const auto html = docs::render_markdown({.program = c.program}, "# a");
    ASSERT_FALSE(html.has_value()) << c.name << ": " << (html ? html->value_or("(given up)") : "");
    EXPECT_EQ(html.error(), c.error) << c.name;
  }
}

}  // namespace
