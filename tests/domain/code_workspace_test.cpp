/*
 * Checks the workspace-file reader in two steps that callers chain. strip_jsonc turns JSON with
 * comments and trailing commas into plain JSON of the same length and line layout.
 * parse_workspace_file then reads that into a list of folder entries, or into an error message
 * that names a line. Stripping swaps characters for blanks and keeps every line feed, so a line
 * number found in the stripped text is also the line in the file as written; the error cases
 * depend on this.
 */
#include "domain/code_workspace.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace quelto_app_lib::domain::code_workspace;

struct StripCase {
  std::string name;
  std::string text;
  std::string stripped;
};

TEST(CodeWorkspace, StripJsoncBlanksCommentsAndTrailingCommas) {
  // Each blank stands for one character, not one byte: in "1 // é€😀\n" the seven characters after
  // "1" become seven blanks, though they take more bytes. A carriage return inside a block comment
  // is blanked, but the line feed after it stays. A comma is blanked only when the next thing past
  // blanks and comments is a closing bracket or brace. So a comma at the end of the text, or
  // before a comment that never closes, is kept. In the last case the string closes after the
  // escaped backslash, so "//b]" runs as a line comment to the end.
  const StripCase cases[] = {
      {"line comment", "{ // note\n}", "{        \n}"},
      {"line comment at the end", "1 //x", "1    "},
      {"block comment keeps line feeds", "[/* a\r\nb */1]", "[     \n    1]"},
      {"unterminated block", "1 /* a\nb", "1     \n "},
      {"one blank per character", "1 // é€😀\n", "1       \n"},
      {"trailing commas", "{\"a\":[1,2,],}", "{\"a\":[1,2 ] }"},
      {"comma before comment and bracket", "[1, // c\n]", "[1      \n]"},
      {"comma before block comment and brace", "{\"a\":1, /* c */ }", "{\"a\":1          }"},
      {"comma before unicode space", "[1,\xE2\x80\x83]", "[1 \xE2\x80\x83]"},
      {"comma kept before a value", "[1, 2]", "[1, 2]"},
      {"comma kept at the end", "[1,  ", "[1,  "},
      {"comma kept after open comment", "[1, // x", "[1,     "},
      {"lone slash is significant", "[1, /]", "[1, /]"},
      {"comments inside strings stay", R"({"u":"http://x/*y*/", "g":"a,}"})",
       R"({"u":"http://x/*y*/", "g":"a,}"})"},
      {"escaped quote does not end a string", R"(["a\"//b", 1])", R"(["a\"//b", 1])"},
      {"escaped backslash does", R"(["a\\"//b])", "[\"a\\\\\"    "},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_jsonc(c.text), c.stripped) << c.name;
}

TEST(CodeWorkspace, ReadsFolderEntries) {
  // Unknown keys, including the whole settings object, are skipped, and a null path reads as no
  // path. An empty object gives a folder with all three fields unset.
  const auto file = parse_workspace_file(strip_jsonc(R"({
    // settings are ignored
    "settings": {"folders": 1},
    "folders": [
      {"path": "app", "name": "App"},
      {"uri": "vscode-remote://x", "path": null, "other": [1]},
      {},
    ],
  })"));
  ASSERT_TRUE(file) << file.error();
  ASSERT_EQ(file->folders.size(), 3u);
  EXPECT_EQ(file->folders[0].path, "app");
  EXPECT_EQ(file->folders[0].name, "App");
  EXPECT_EQ(file->folders[0].uri, std::nullopt);
  EXPECT_EQ(file->folders[1].path, std::nullopt);
  EXPECT_EQ(file->folders[1].uri, "vscode-remote://x");
  EXPECT_FALSE(file->folders[2].path || file->folders[2].name || file->folders[2].uri);

  // A file with no folders key parses to an empty list rather than to an error.
  const auto empty = parse_workspace_file(R"({"settings": {}})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->folders.empty());

  // Stripping drops the leading mark bytes along with the comment, so the parser sees plain JSON.
  const auto marked = parse_workspace_file(
      strip_jsonc("\xEF\xBB\xBF// saved with a mark\n{\"folders\": [{\"path\": \"a\"}]}"));
  ASSERT_TRUE(marked) << marked.error();
  ASSERT_EQ(marked->folders.size(), 1u);
  EXPECT_EQ(marked->folders[0].path, "a");
}

TEST(CodeWorkspace, ErrorsNameTheLineAsWritten) {
  const std::pair<std::string, std::string> cases[] = {
      {"/* one\n two */\n{\"folders\": [\n  {\"path\": 5}\n]}",
       "line 4: invalid type: integer `5`, expected a string"},
      {"{\"folders\": [{\"name\": \"a\"}\n  {\"path\": \"b\"}]}", "line 2: expected `,` or `]`"},
      {"{\"folders\": [],\n\"folders\": []}", "line 2: duplicate field `folders`"},
      {"{\"folders\": [{\"path\": \"a\",\n \"path\": \"b\"}]}", "line 2: duplicate field `path`"},
      {"{\"folders\": {}}", "line 1: invalid type: map, expected a sequence"},
      {"{\"folders\": [\"a\"]}", "line 1: invalid type: string \"a\", expected struct WorkspaceFolder"},
      {"[]", "line 1: invalid type: sequence, expected struct WorkspaceFile"},
      {"{\"folders\": [{\"uri\": true}]}", "line 1: invalid type: boolean `true`, expected a string"},
      {"{\"folders\": [{\"name\": \"x at line 9\", \"name\": 1}]}", "line 1: duplicate field `name`"},
      {"{\"folders\": [{\"path\": [\"x at line 9\"]}]}", "line 1: invalid type: sequence, expected a string"},
      {"{\"folders\": [{\"path\": \"x at line 9\" 1}]}", "line 1: expected `,` or `}`"},
      {"", "line 1: EOF while parsing a value"},
  };
  for (const auto& [text, message] : cases) {
    const auto file = parse_workspace_file(strip_jsonc(text));
    ASSERT_FALSE(file) << text;
    EXPECT_EQ(file.error(), message);
  }
}

}  // namespace
