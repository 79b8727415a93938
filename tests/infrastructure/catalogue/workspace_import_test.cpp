/*
 * Tests import_workspace_file on workspace files written into a fixed fixture tree. A file's
 * folder entries are resolved against its own folder, checked and scanned in file order; each
 * becomes projects or a skip entry with a reason. The cases fix skip reasons, duplicate handling,
 * id suffixes, JSON-with-comments parsing, the 100-entry limit, the size limit and the texts of
 * read errors.
 */
#include "infrastructure/catalogue/workspace_import.hpp"

#include <gtest/gtest.h>

#include "support/fixture_tree.hpp"

namespace {

using namespace quelto_app_lib::infrastructure::catalogue;
using quelto_app_lib::domain::ScanResult;

// The same no-markers reason scan_projects gives; an existing folder with no project in it is
// skipped with it.
constexpr std::string_view kReason =
    "No angular.json, package.json, pom.xml, build.gradle(.kts), Cargo.toml, go.mod or pubspec.yaml";

class WorkspaceImport : public testing::Test {
 protected:
  // Builds the w tree used by every test. It holds single projects, a plain file, a folder holding
  // two projects and an empty one, a Gradle root, three svc folders with the same name, a project
  // folder named svc-2, an empty folder and a link to app.
  void SetUp() override {
    quelto_test::make_tree(m_dir.path(), {
                                             {"w/app/package.json", "{}"},
                                             {"w/named/go.mod", ""},
                                             {"w/blank/go.mod", ""},
                                             {"w/a file", ""},
                                             {"w/multi/one/go.mod", ""},
                                             {"w/multi/Two/Cargo.toml", ""},
                                             {"w/multi/empty/", ""},
                                             {"w/gr/settings.gradle", "include 'api'"},
                                             {"w/gr/api/", ""},
                                             {"w/x/one/svc/go.mod", ""},
                                             {"w/x/two/svc/go.mod", ""},
                                             {"w/x/three/svc/go.mod", ""},
                                             {"w/svc-2/go.mod", ""},
                                             {"w/nothing/", ""},
                                             {"w/link", "->app"},
                                         });
  }

  // Writes the text into w, so relative entry paths resolve against w; name is the file name error
  // messages must quote.
  std::expected<ScanResult, std::string> import(const std::string& text,
                                                const std::string& name = "my.code-workspace") {
    const auto file = m_dir / ("w/" + name);
    quelto_test::write_file(file, text);
    return import_workspace_file(file.string());
  }

  quelto_test::TempDir m_dir;
};

// Backslashes act as separators, names are trimmed, and a blank name falls back to the folder
// name. Ids clash with earlier ones and take suffixes, so the svc-2 folder becomes svc-2-2.
// "./app/" and the link resolve to app and are listed twice. The later x/one adds neither a
// project nor a skip, because its one project is already imported.
TEST_F(WorkspaceImport, ImportsEntriesInFileOrder) {
  const auto result = import(R"({
    // folders of the workspace
    "folders": [
      {"path": "app", /* the front end */ },
      {"uri": "vscode-remote://ssh/x"},
      {"name": "Remote one", "uri": "vscode-remote://ssh/y"},
      {},
      {"path": "   ", "name": "Blank path"},
      {"path": "missing", "name": "Gone"},
      {"path": "a file"},
      {"path": "./app/"},
      {"path": "link"},
      {"path": "named", "name": "  Named Project  "},
      {"path": "blank", "name": "   "},
      {"path": "multi"},
      {"path": "gr"},
      {"path": "nothing", "name": "Nothing here"},
      {"path": "x\\one\\svc"},
      {"path": "x/two/svc"},
      {"path": "svc-2"},
      {"path": "x/three/svc"},
      {"path": "x/one"},
      {"path": "/no\\such\\folder"},
    ],
  })");
  ASSERT_TRUE(result) << result.error();
  // Expected paths are canonical, because the import reports resolved folders.
  const auto root = std::filesystem::canonical(m_dir.path() / "w").string();
  std::vector<std::string> projects;
  for (const auto& p : result->projects) projects.push_back(p.id + "|" + p.name + "|" + p.path);
  EXPECT_EQ(projects, (std::vector<std::string>{
                          "app|app|" + root + "/app",
                          "named|Named Project|" + root + "/named",
                          "blank|blank|" + root + "/blank",
                          "Two|Two|" + root + "/multi/Two",
                          "one|one|" + root + "/multi/one",
                          "api|api|" + root + "/gr/api",
                          "svc|svc|" + root + "/x/one/svc",
                          "svc-2|svc|" + root + "/x/two/svc",
                          "svc-2-2|svc-2|" + root + "/svc-2",
                          "svc-3|svc|" + root + "/x/three/svc",
                      }));
  std::vector<std::string> skipped;
  for (const auto& s : result->skipped) skipped.push_back(s.name + "|" + s.reason);
  EXPECT_EQ(skipped, (std::vector<std::string>{
                         "vscode-remote://ssh/x|Remote folder",
                         "Remote one|Remote folder",
                         "(unnamed)|No path",
                         "Blank path|No path",
                         "Gone|Folder not found",
                         "a file|Not a folder",
                         "./app/|Listed twice",
                         "link|Listed twice",
                         "Nothing here|" + std::string(kReason),
                         "/no\\such\\folder|Folder not found",
                     }));
  // Importing a workspace file never makes the root the project here.
  EXPECT_FALSE(result->root_is_project);
}

// Comments and trailing commas are accepted. A file without "folders" imports nothing and is not
// an error.
TEST_F(WorkspaceImport, CommentsAndTrailingCommasChangeNothing) {
  const auto plain = import(R"({"folders": [{"path": "app", "name": "A"}, {"path": "named"}]})");
  const auto commented = import(
      "{\n  /* block\n  comment */ \"folders\": [\n    {\"path\": \"app\", \"name\": \"A\",},  // x\n"
      "    {\"path\": \"named\"}, // last\n  ],\n}\n");
  ASSERT_TRUE(plain && commented);
  ASSERT_EQ(plain->projects.size(), 2u);
  ASSERT_EQ(commented->projects.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(plain->projects[i].id, commented->projects[i].id);
    EXPECT_EQ(plain->projects[i].name, commented->projects[i].name);
  }
  const auto none = import(R"({"settings": {}})");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->projects.empty() && none->skipped.empty());
}

// 100 empty entries are allowed, each skipped for having no path; a 101st entry fails the whole
// import with the count and file name.
TEST_F(WorkspaceImport, EntryLimit) {
  std::string entries;
  for (int i = 0; i < 100; ++i) entries += "{},";
  const auto hundred = import("{\"folders\": [" + entries + "]}");
  ASSERT_TRUE(hundred) << hundred.error();
  EXPECT_EQ(hundred->skipped.size(), 100u);
  EXPECT_EQ(import("{\"folders\": [" + entries + "{\"path\": \"app\"}]}").error(),
            "my.code-workspace lists 101 folders; Quelto imports up to 100");
}

TEST_F(WorkspaceImport, FileFailures) {
  // The 15-byte JSON plus 999,985 spaces makes exactly 1,000,000 bytes, the largest accepted size;
  // one more byte is refused.
  const std::string at_limit = "{\"folders\": []}" + std::string(1'000'000 - 15, ' ');
  ASSERT_EQ(at_limit.size(), 1'000'000u);
  EXPECT_TRUE(import(at_limit));
  EXPECT_EQ(import(at_limit + " ", "big.code-workspace").error(),
            "big.code-workspace is too large to be a workspace file");
  EXPECT_EQ(import("{\n\n\"folders\": [{\"path\": 1}]}", "bad.json").error(),
            "Could not read bad.json: line 3: invalid type: integer `1`, expected a string");
  EXPECT_EQ(import("// c\n/* \n */ {\"folders\": [\n{\"path\": \"a\"}\n{}]}").error(),
            "Could not read my.code-workspace: line 5: expected `,` or `]`");
  EXPECT_TRUE(
      import("\xFF", "latin.code-workspace").error().starts_with("Could not read latin.code-workspace: "));
  const auto w = (m_dir / "w").string();
  // Read errors quote only the last path component, except for "/"; a FIFO is refused without
  // waiting for a writer.
  EXPECT_EQ(import_workspace_file(w + "/none.code-workspace").error(),
            "Could not read none.code-workspace: No such file or directory");
  EXPECT_EQ(import_workspace_file(w + "/app").error(), "Could not read app: Is a directory");
  quelto_test::make_tree(m_dir.path(), {{"w/pipe.code-workspace", "|fifo"}});
  EXPECT_EQ(import_workspace_file(w + "/pipe.code-workspace").error(),
            "Could not read pipe.code-workspace: not a regular file");
  EXPECT_EQ(import_workspace_file("/").error(), "Could not read /: Is a directory");
}

}  // namespace
