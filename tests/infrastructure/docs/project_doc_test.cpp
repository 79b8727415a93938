/*
 * Tests the project-document reader. lies_inside compares paths by whole components. read_document
 * refuses a document whose linked target leaves the project, reads only regular files, cuts text
 * near a 400,000-byte bound and replaces invalid UTF-8. read_project_doc finds a file of a given
 * kind in the project folder and returns its text. Each ReadDocument test works in a fresh
 * temporary directory, with the project at app inside it.
 */
#include "infrastructure/docs/project_doc.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/test_env.hpp"

namespace {

namespace fs = std::filesystem;
namespace docs = quelto_app_lib::infrastructure::docs;
using quelto_test::TempDir;
using quelto_test::write_file;

// Components are compared whole, so /w/app-old is not inside /w/app even though its string starts
// with /w/app. The root holds every absolute path.
TEST(LiesInside, ComparesWholeComponents) {
  const struct {
    const char* outer;
    const char* inner;
    bool inside;
  } cases[] = {
      {"/w/app", "/w/app/README.md", true},      {"/w/app", "/w/app/docs/openapi.yaml", true},
      {"/w/app", "/w/app-old/README.md", false}, {"/w/app", "/w/ap/README.md", false},
      {"/w/app", "/w/README.md", false},         {"/", "/etc/passwd", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(docs::lies_inside(c.outer, c.inner), c.inside) << c.outer << " " << c.inner;
  }
}

class ReadDocument : public ::testing::Test {
 protected:
  TempDir m_dir;
  fs::path project() const { return m_dir / "app"; }
};

TEST_F(ReadDocument, ReadsThroughALinkedProjectFolder) {
  write_file(project() / "README.md", "# App\n");
  fs::create_directory_symlink(project(), m_dir / "link");
  // The project and the document are both reached through the same link to the project, and the
  // read succeeds.
  const auto text = docs::read_document(m_dir / "link", m_dir / "link" / "README.md");
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(text->text, "# App\n");
  EXPECT_FALSE(text->truncated);
}

TEST_F(ReadDocument, RefusesALinkThatLeavesTheProject) {
  write_file(m_dir / "secret.txt", "secret");
  write_file(m_dir / "app-old" / "README.md", "old");
  fs::create_directories(project());
  fs::create_symlink(m_dir / "secret.txt", project() / "README.md");
  // The second target lies in app-old, whose name starts with app. Its refusal shows that links
  // are judged by whole components too.
  fs::create_symlink(m_dir / "app-old" / "README.md", project() / "CHANGELOG.md");
  for (const char* name : {"README.md", "CHANGELOG.md"}) {
    const auto text = docs::read_document(project(), project() / name);
    ASSERT_FALSE(text.has_value()) << name;
    EXPECT_EQ(text.error(), "Document is outside the project");
  }
}

TEST_F(ReadDocument, AnswersTheSystemTextForAMissingPath) {
  write_file(project() / "README.md", "x");
  // A missing project folder gives the system's ENOENT text, as does a dangling link inside the
  // project. Neither gives the outside-the-project message.
  const auto gone = docs::read_document(m_dir / "missing", project() / "README.md");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error(), "No such file or directory");
  fs::create_symlink(m_dir / "nowhere", project() / "HISTORY.md");
  const auto dangling = docs::read_document(project(), project() / "HISTORY.md");
  ASSERT_FALSE(dangling.has_value());
  EXPECT_EQ(dangling.error(), "No such file or directory");
}

TEST_F(ReadDocument, CutsALongDocumentNearTheBound) {
  const auto row = [](int n) { return "| " + std::to_string(n) + " | entry |\n"; };
  std::string table;
  // Rows are appended until the table passes 400,000 bytes, so one row straddles the bound.
  for (int n = 0; table.size() <= 400'000; ++n) table += row(n);
  // 399,999 'a' characters plus the newline make exactly 400,000 bytes.
  std::string exact(399'999, 'a');
  exact += "\n";
  // Worked cuts: text is kept through the last newline at or before index 399,999, so at most
  // 400,000 bytes survive. In "one long line", a three-byte character begins at index 399,999, so
  // only the 399,999 'a' characters are kept. "# Title\n" plus 399,992 'p' characters is exactly
  // 400,000 bytes, so the cut falls at the bound rather than after the title. A newline 100,000
  // bytes back is likewise passed over.
  const struct {
    const char* name;
    std::string file;
    std::string text;
    bool truncated;
  } cases[] = {
      // A real changelog longer than the bound ended in the middle of a table row.
      {"table rows", table, table.substr(0, table.rfind('\n', 399'999) + 1), true},
      {"exactly the bound", exact, exact, false},
      {"one byte more", exact + "b", exact, true},
      {"CRLF lines", std::string(399'998, 'a') + "\r\nbb", std::string(399'998, 'a') + "\r\n", true},
      // Without a line end near it the bound cuts, before a character it splits.
      {"one long line", std::string(399'999, 'a') + "\xE2\x82\xAC" + std::string(600'000, 'b'),
       std::string(399'999, 'a'), true},
      {"a title and one long paragraph", "# Title\n" + std::string(1'000'000, 'p'),
       "# Title\n" + std::string(399'992, 'p'), true},
      {"a line end far from the bound", std::string(300'000, 'a') + "\n" + std::string(700'000, 'b'),
       std::string(300'000, 'a') + "\n" + std::string(99'999, 'b'), true},
  };
  for (const auto& c : cases) {
    write_file(project() / "CHANGELOG.md", c.file);
    const auto doc = docs::read_document(project(), project() / "CHANGELOG.md");
    ASSERT_TRUE(doc.has_value()) << c.name;
    EXPECT_EQ(doc->text, c.text) << c.name;
    EXPECT_EQ(doc->truncated, c.truncated) << c.name;
  }
}

TEST_F(ReadDocument, ReplacesInvalidBytes) {
  // The 17 bytes hold a lone 0xFF, a lead byte 0xC3 with no continuation, a truncated three-byte
  // sequence and a complete four-byte sequence. Each bad sequence becomes one replacement
  // character, while the valid one stays.
  write_file(project() / "README.md", std::string("ok \xFF\xC3 end \xE2\x82 \xF0\x9F\x98\x80", 17));
  const auto mixed = docs::read_document(project(), project() / "README.md");
  ASSERT_TRUE(mixed.has_value());
  EXPECT_EQ(mixed->text, "ok \xEF\xBF\xBD\xEF\xBF\xBD end \xEF\xBF\xBD \xF0\x9F\x98\x80");
  EXPECT_FALSE(mixed->truncated);
}

TEST_F(ReadDocument, OpensOnlyRegularFiles) {
  fs::create_directories(project());
  // mkfifo puts a named pipe where the README would be, and the refusal comes back as EINVAL's
  // text.
  ASSERT_EQ(::mkfifo((project() / "README.md").c_str(), 0600), 0);
  // A pipe would block the read for good; it is not a document.
  const auto text = docs::read_document(project(), project() / "README.md");
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error(), "Invalid argument");
}

TEST_F(ReadDocument, FindsEachKindOfDocument) {
  write_file(project() / "readme.MD", "lower");
  write_file(project() / "HISTORY.md", "history");
  write_file(project() / "api" / "swagger.json", "{}");
  const struct {
    const char* kind;
    std::expected<std::string, std::string> answer;
  } cases[] = {
      {"readme", "lower"},
      {"changelog", "history"},
      {"openapi", "{}"},
      {"Readme", std::unexpected(std::string("No Readme in this project"))},
      {"license", std::unexpected(std::string("No license in this project"))},
      {"", std::unexpected(std::string("No  in this project"))},
  };
  // Reduces each document to its text so the expected values compare directly.
  const auto text_of = [](const std::filesystem::path& folder,
                          const std::string& kind) -> std::expected<std::string, std::string> {
    auto doc = docs::read_project_doc(folder.string(), kind);
    if (!doc) return std::unexpected(doc.error());
    return doc->text;
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(project(), c.kind), c.answer) << c.kind;

  write_file(m_dir / "bare" / "docs" / "openapi.yaml", "openapi: 3.0.0\n");
  EXPECT_EQ(text_of(m_dir / "bare", "openapi"), "openapi: 3.0.0\n");
  EXPECT_EQ(text_of(m_dir / "bare", "readme"), std::unexpected(std::string("No readme in this project")));
  // A missing project folder reports the kind as not found, unlike read_document, which gives the
  // system's error text.
  EXPECT_EQ(text_of(m_dir / "missing", "readme"), std::unexpected(std::string("No readme in this project")));
}

}  // namespace
