#include "infrastructure/docs/markdown_html.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

namespace docs = quelto_app_lib::infrastructure::docs;

struct Case {
  const char* name;
  const char* markdown;
  const char* html;
};

// GitHub's flavour as a README on a hosting site uses it. What is unsafe in the
// markup stays: the page's sanitiser removes it, as for any other HTML.
const Case kCases[] = {
    {"empty", "", ""},
    {"atx heading, no id", "## 1.2.0 / 2024-01-02\n", "<h2>1.2.0 / 2024-01-02</h2>\n"},
    {"setext heading", "4.18.2 / 2022-10-08\n===================\n", "<h1>4.18.2 / 2022-10-08</h1>\n"},
    {"nested list with inline code", "  * deps: `qs@6.11.0`\n    - perf: less work\n",
     "<ul>\n<li>deps: <code>qs@6.11.0</code>\n<ul>\n<li>perf: less work</li>\n</ul>\n</li>\n</ul>\n"},
    {"link", "[#12](https://example.com/pull/12)", "<p><a href=\"https://example.com/pull/12\">#12</a></p>\n"},
    {"reference link", "[guide][g]\n\n[g]: https://example.com/g\n",
     "<p><a href=\"https://example.com/g\">guide</a></p>\n"},
    {"autolinks", "see https://example.com/a and www.example.com, mail a@example.com",
     "<p>see <a href=\"https://example.com/a\">https://example.com/a</a> and <a "
     "href=\"http://www.example.com\">www.example.com</a>, mail <a "
     "href=\"mailto:a@example.com\">a@example.com</a></p>\n"},
    {"strikethrough", "~~old~~ ~gone~", "<p><del>old</del> <del>gone</del></p>\n"},
    {"table with alignment", "| a | b |\n|:-|-:|\n| 1 | 2 |\n",
     "<table>\n<thead>\n<tr>\n<th align=\"left\">a</th>\n<th align=\"right\">b</th>\n</tr>\n</thead>\n"
     "<tbody>\n<tr>\n<td align=\"left\">1</td>\n<td align=\"right\">2</td>\n</tr>\n</tbody>\n</table>\n"},
    {"task list, its boxes as text", "- [x] done\n- [ ] open\n", "<ul>\n<li>[x] done</li>\n<li>[ ] open</li>\n</ul>\n"},
    {"fenced code with a language", "```js\nlet a = 1 < 2;\n```\n",
     "<pre><code class=\"language-js\">let a = 1 &lt; 2;\n</code></pre>\n"},
    {"no typographic quotes, soft breaks stay", "\"a\" -- b\nc", "<p>&quot;a&quot; -- b\nc</p>\n"},
    {"raw HTML kept for the sanitiser", "<script>alert(1)</script>\n\n<form><input name=a></form>\n",
     "<script>alert(1)</script>\n<form><input name=a></form>\n"},
    {"script link kept for the sanitiser", "[x](javascript:alert(1))",
     "<p><a href=\"javascript:alert(1)\">x</a></p>\n"},
};

TEST(MarkdownToHtml, RendersGithubFlavour) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(docs::markdown_to_html(c.markdown), c.html);
  }
}

TEST(MarkdownToHtml, ReplacesNulAndTakesTheWholeText) {
  using namespace std::string_literals;
  EXPECT_EQ(docs::markdown_to_html("a\0b"s), "<p>a\xEF\xBF\xBD" "b</p>\n");
}

TEST(MarkdownToHtml, RendersOnSeveralThreadsAtOnce) {
  // The command runs on the task pool, so calls overlap.
  std::vector<std::thread> threads;
  std::vector<std::string> results(8);
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&results, i] {
      for (int n = 0; n < 50; ++n) results[i] = docs::markdown_to_html("| a |\n|---|\n| ~~b~~ www.example.com |\n");
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, results[0]);
  EXPECT_NE(results[0].find("<del>b</del>"), std::string::npos);
}

}  // namespace
