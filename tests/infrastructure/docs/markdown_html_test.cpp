/*
 * Tests markdown_to_html, the in-process Markdown to HTML conversion. A table of cases fixes the
 * exact output for headings, lists, links, autolinks, strikethrough, tables and fenced code.
 * Further tests pin down NUL handling, the 32-level cap on block nesting, the 8-level cap on
 * inline nesting of the same kind, and agreement between concurrent calls. The helpers repeated,
 * count and text_of build deep inputs and measure the output by counting tags and comparing
 * tag-free text.
 */
#include "infrastructure/docs/markdown_html.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace docs = quelto_app_lib::infrastructure::docs;

// The name labels the SCOPED_TRACE. The html field is the exact expected output, newlines
// included.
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

// Output is compared byte for byte, so the newline after each block tag matters.
TEST(MarkdownToHtml, RendersGithubFlavour) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(docs::markdown_to_html(c.markdown), c.html);
  }
}

TEST(MarkdownToHtml, ReplacesNulAndTakesTheWholeText) {
  using namespace std::string_literals;
  // The std::string literal keeps the NUL inside the text, which comes out as the UTF-8
  // replacement character. The literal is split before "b" because \xBDb would otherwise be read
  // as a single hex escape.
  EXPECT_EQ(docs::markdown_to_html("a\0b"s), "<p>a\xEF\xBF\xBD" "b</p>\n");
}

// Concatenates text the given number of times; a count of 0 gives an empty string.
std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t n = 0; n < times; ++n) out += text;
  return out;
}

// Counts non-overlapping occurrences, resuming the search just past each match.
std::size_t count(const std::string& text, std::string_view part) {
  std::size_t found = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
  return found;
}

// Quotes and lists nested past 32 levels show as the 32nd: their blocks, in
// order, go to it, and what follows the deep part stays where it was.
TEST(MarkdownToHtml, NestingPastThirtyTwoLevelsGoesToTheThirtySecond) {
  struct Nesting {
    const char* name;
    const char* level;  // the markers of one level
    const char* tag;
  };
  for (const Nesting& n : {Nesting{"quotes", "> ", "<blockquote>"}, Nesting{"lists", "- ", "<ul>"},
                           Nesting{"ordered lists", "1. ", "<ol>"}, Nesting{"quotes of lists", "> - ", "<ul>"}}) {
    SCOPED_TRACE(n.name);
    // "> - " opens a quote and a list, two levels per repeat. So it is repeated 16 times to reach
    // 32 levels, and the output holds 16 <ul>.
    const std::size_t per_repeat = std::string_view(n.level) == "> - " ? 2 : 1;
    // The "after" paragraph checks that text following the deep part stays outside it.
    const std::string at_limit = docs::markdown_to_html(repeated(n.level, 32 / per_repeat) + "end\n\nafter\n");
    EXPECT_EQ(count(at_limit, n.tag), 32 / per_repeat);
    EXPECT_NE(at_limit.find(">end<"), std::string::npos);
    // For "> - ", 33 levels give 33/2 + 1 = 17 repeats, or 34 levels. Every such input must render
    // identically to the 32-level one, so the extra markers vanish rather than turning into text.
    for (const std::size_t levels : {33, 40, 1000}) {
      SCOPED_TRACE(levels);
      EXPECT_EQ(docs::markdown_to_html(repeated(n.level, levels / per_repeat + 1) + "end\n\nafter\n"), at_limit);
    }
  }
}

TEST(MarkdownToHtml, BlocksPastTheNestingLimitKeepTheirOrder) {
  // deepest is 32 '>' characters, so every further '>' or '-' goes past the cap. The blank quote
  // lines split the content into paragraphs a to f. Items d and e lose their list, and all six
  // come out in order inside the 32 quotes, with g after every quote has closed.
  const std::string deepest(32, '>');
  const std::string markdown = deepest + " a\n" + deepest + "\n" + deepest + " > b\n" + deepest + " >\n" + deepest +
                               " > > c\n" + deepest + " > >\n" + deepest + " > > - d\n" + deepest + " > > - e\n" +
                               deepest + " > >\n" + deepest + " > > >\n" + deepest + "\n" + deepest + " f\n\ng\n";
  EXPECT_EQ(docs::markdown_to_html(markdown), repeated("<blockquote>\n", 32) +
                                                  "<p>a</p>\n<p>b</p>\n<p>c</p>\n<p>d</p>\n<p>e</p>\n<p>f</p>\n" +
                                                  repeated("</blockquote>\n", 32) + "<p>g</p>\n");
}

// Even at 400,000 levels the output holds only 32 quotes, and the text still appears.
TEST(MarkdownToHtml, QuotesNestedFourHundredThousandDeepShowTheirText) {
  const std::string html = docs::markdown_to_html(std::string(400'000, '>') + " the end\n");
  EXPECT_EQ(count(html, "<blockquote>"), 32U);
  EXPECT_NE(html.find("<p>the end</p>"), std::string::npos);
}

// The text of some HTML, without its tags.
std::string text_of(std::string_view html) {
  // Each '<' starts a tag and each '>' ends one. Characters outside tags are kept, and entities
  // stay unexpanded.
  std::string text;
  bool in_tag = false;
  for (const char c : html) {
    if (c == '<' || c == '>') {
      in_tag = c == '<';
    } else if (!in_tag) {
      text += c;
    }
  }
  return text;
}

// Emphasis and the like look the same inside one of their own kind: past 8 levels they give way to it.
TEST(MarkdownToHtml, InlineNestingPastEightLevelsGivesWayToItsOwnKind) {
  struct Inline {
    const char* name;
    std::string markdown;
    const char* tag;
    std::size_t kept;
    const char* other_tag;
    std::size_t other_kept;
  };
  // kept is the expected count of tag, and other_kept the expected count of other_tag. With 40
  // strong levels inside 40 emphasis levels, the output holds 8 <em> and a single <strong>.
  const Inline cases[] = {
      {"emphasis", repeated("*a ", 40) + "end" + repeated(" a*", 40), "<em>", 8, "<strong>", 0},
      {"strong", repeated("**a ", 40) + "end" + repeated(" a**", 40), "<strong>", 8, "<em>", 0},
      {"struck", repeated("~~a ", 40) + "end" + repeated(" a~~", 40), "<del>", 8, "<em>", 0},
      {"strong deep in emphasis, one of its kind kept",
       repeated("*a ", 40) + repeated("**a ", 40) + "end" + repeated(" a**", 40) + repeated(" a*", 40), "<em>", 8,
       "<strong>", 1},
      {"under the limit", repeated("*a ", 8) + "end" + repeated(" a*", 8), "<em>", 8, "<strong>", 0},
  };
  for (const Inline& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string html = docs::markdown_to_html(c.markdown);
    EXPECT_EQ(count(html, c.tag), c.kept);
    EXPECT_EQ(count(html, c.other_tag), c.other_kept);
    std::string text;
    // The expected text is the Markdown with every * and ~ removed. Levels past the cap lose their
    // markers but keep their words, and the closing </p> is followed by one newline.
    for (const char ch : c.markdown) {
      if (ch != '*' && ch != '~') text += ch;
    }
    EXPECT_EQ(text_of(html), text + "\n");
  }
}

TEST(MarkdownToHtml, RendersOnSeveralThreadsAtOnce) {
  // The command runs on the task pool, so calls overlap.
  std::vector<std::thread> threads;
  // Eight threads each render the same table 50 times. Any state shared between calls would show
  // up as differing results.
  std::vector<std::string> results(8);
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&results, i] {
      for (int n = 0; n < 50; ++n) results[i] = docs::markdown_to_html("| a |\n|---|\n| ~~b~~ www.example.com |\n");
    });
  }
  for (auto& thread : threads) thread.join();
  // Equal results alone could all be equally wrong, so the strikethrough output is also checked.
  for (const auto& result : results) EXPECT_EQ(result, results[0]);
  EXPECT_NE(results[0].find("<del>b</del>"), std::string::npos);
}

}  // namespace
