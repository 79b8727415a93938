/*
 * Tests the document finders on temporary trees. find_doc_file must return a readme only from the
 * root folder itself, matched case-insensitively in candidate order. find_openapi_file must return
 * a relative path, searching the root, then docs, then api.
 */
#include "infrastructure/catalogue/doc_files.hpp"

#include <gtest/gtest.h>

#include "support/fixture_tree.hpp"

namespace {

using namespace quelto_app_lib::infrastructure::catalogue;
using quelto_test::FixtureEntry;

// Expected results: the readme's bare file name and the OpenAPI path relative to the root, or
// nullopt when nothing matches.
struct DocCase {
  std::string name;
  std::vector<FixtureEntry> files;
  std::optional<std::string> readme;   // the found file's name
  std::optional<std::string> openapi;  // relative path
};

TEST(DocFiles, FindsDocumentsByNameIgnoringAsciiCase) {
  // Candidate order beats exactness: a case-insensitive hit on an earlier candidate wins over an
  // exact hit on a later one, and folders and dangling names never match.
  const DocCase cases[] = {
      {"exact", {{"README.md", ""}}, "README.md", std::nullopt},
      {"other case beats a later exact name",
       {{"readme.MD", ""}, {"README.markdown", ""}},
       "readme.MD",
       std::nullopt},
      {"folder named README.md is passed over", {{"README.md/", ""}, {"README", ""}}, "README", std::nullopt},
      {"link to a file counts", {{"README.txt", "->real.txt"}, {"real.txt", ""}}, "README.txt", std::nullopt},
      {"openapi at the top", {{"Swagger.YAML", ""}, {"docs/openapi.yaml", ""}}, std::nullopt, "Swagger.YAML"},
      {"openapi in docs before api",
       {{"docs/openapi.json", ""}, {"api/openapi.yaml", ""}},
       std::nullopt,
       "docs/openapi.json"},
      {"swagger.json in api", {{"api/swagger.json", ""}}, std::nullopt, "api/swagger.json"},
      {"candidate order inside a folder",
       {{"api/swagger.yml", ""}, {"api/openapi.yml", ""}},
       std::nullopt,
       "api/openapi.yml"},
      {"docs as a file finds nothing", {{"docs", "x"}}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quelto_test::TempDir dir;
    quelto_test::make_tree(dir.path(), c.files);
    const auto readme = find_doc_file(dir.path(), kReadmeNames);
    EXPECT_EQ(readme ? std::optional(readme->filename().string()) : std::nullopt, c.readme);
    if (readme) {
      // A found readme must sit directly in the scanned root, never in a subfolder.
      EXPECT_EQ(readme->parent_path(), dir.path());
    }
    // The "docs as a file" case shows a file named docs is not searched as a folder.
    EXPECT_EQ(find_openapi_file(dir.path()), c.openapi);
  }
}

}  // namespace
