/*
 * Tests scan_projects and detect_gradle_modules on temporary workspaces. Each case builds a tree,
 * scans its ws folder and compares the projects (id, name, type), the skipped folder names and
 * root_is_project. The cases fix which names are ignored or skipped, how Gradle settings expand
 * into module projects, when the root itself is the project, and the order of results. Separate
 * tests check path joining, error texts from unlistable folders and the order of Gradle modules.
 */
#include "infrastructure/catalogue/folder_scan.hpp"

#include <gtest/gtest.h>

#include "support/fixture_tree.hpp"

namespace {

using namespace quelto_app_lib::infrastructure::catalogue;
using quelto_app_lib::domain::ProjectType;
using quelto_app_lib::domain::ScanResult;
using quelto_test::FixtureEntry;

// The exact reason every skipped folder must carry; skipped_of checks each entry against it.
constexpr std::string_view kReason =
    "No angular.json, package.json, pom.xml, build.gradle(.kts), Cargo.toml, go.mod or pubspec.yaml";

// "id|name|type" of each project, and the skipped names.
std::vector<std::string> projects_of(const ScanResult& result) {
  std::vector<std::string> out;
  for (const auto& p : result.projects) {
    out.push_back(p.id + "|" + p.name + "|" + std::string(project_type_name(p.project_type)));
  }
  return out;
}

// Also asserts every skip reason, so a case passes only when every skip is for missing markers.
std::vector<std::string> skipped_of(const ScanResult& result) {
  std::vector<std::string> out;
  for (const auto& s : result.skipped) {
    EXPECT_EQ(s.reason, kReason);
    out.push_back(s.name);
  }
  return out;
}

// root_is_project is expected true only when the scanned folder itself comes back as the one
// project.
struct ScanCase {
  std::string name;
  std::vector<FixtureEntry> files;
  std::vector<std::string> projects;
  std::vector<std::string> skipped;
  bool root_is_project = false;
};

// Modules in both ':x' and 'a:b' forms; ':gone' has no folder, so it yields no project.
const std::string kGradleBuild = "include ':server', \"libs:core\", ':gone'\n";

// The first case shows results sorted in byte order, with "Zeta" before "alpha". Hidden, build,
// node_modules and vendor folders vanish without a skip entry, while "Build" and "docs" are
// skipped. Plain files, file links and dangling links are ignored, and a folder link is followed.
// A Gradle folder expands into modules typed SpringBoot from its build file. A Gradle root answers
// only its modules, and "libs:core" becomes id libs-core, name libs/core.
const ScanCase kScanCases[] = {
    {"workspace with hidden, passed-over, linked and gradle folders",
     {{"ws/Zeta/package.json", "{}"},
      {"ws/alpha/Cargo.toml", ""},
      {"ws/alpha-two/go.mod", ""},
      {"ws/docs/", ""},
      {"ws/Build/", ""},
      {"ws/build/package.json", "{}"},
      {"ws/node_modules/package.json", "{}"},
      {"ws/vendor/go.mod", ""},
      {"ws/.hidden/package.json", "{}"},
      {"ws/notes.txt", ""},
      {"ws/link-to-app", "->../outside/app"},
      {"ws/file-link", "->notes.txt"},
      {"ws/broken-link", "->nowhere"},
      {"outside/app/package.json", "{}"},
      {"ws/gr/settings.gradle", kGradleBuild},
      {"ws/gr/build.gradle", "id 'org.springframework.boot'"},
      {"ws/gr/server/", ""},
      {"ws/gr/libs/core/", ""}},
     {"Zeta|Zeta|Node", "alpha|alpha|Rust", "alpha-two|alpha-two|Go", "gr-libs-core|gr/libs/core|SpringBoot",
      "gr-server|gr/server|SpringBoot", "link-to-app|link-to-app|Node"},
     {"Build", "docs"}},
    {"gradle build at the root answers its modules only",
     {{"ws/settings.gradle.kts", "include(\":app\")\ninclude(\"libs:core\")\n"},
      {"ws/app/pubspec.yaml", ""},
      {"ws/libs/core/", ""},
      {"ws/other/package.json", "{}"}},
     {"app|app|Flutter", "libs-core|libs/core|Java"},
     {}},
    {"settings without usable modules is an ordinary folder",
     {{"ws/settings.gradle", "include ':missing'\n"}, {"ws/sub/", ""}},
     {"ws|ws|Java"},
     {},
     true},
    {"node root without project subfolders is the project",
     {{"ws/package.json", "{}"}, {"ws/src/", ""}, {"ws/assets/", ""}},
     {"ws|ws|Node"},
     {},
     true},
    {"node root with a project subfolder lists its subfolders",
     {{"ws/package.json", "{}"}, {"ws/src/", ""}, {"ws/api/go.mod", ""}},
     {"api|api|Go"},
     {"src"}},
    {"empty folder", {{"ws/", ""}}, {}, {}},
};

// Parameterised over kScanCases; each case runs as its own test.
class ScanProjects : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanProjects, ScansTheWorkspace) {
  const auto& c = GetParam();
  quelto_test::TempDir dir;
  quelto_test::make_tree(dir.path(), c.files);
  // The scan starts at the ws subfolder, so folders beside it, such as outside, count only when
  // reached through a link.
  const auto result = scan_projects((dir / "ws").string());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(projects_of(*result), c.projects);
  EXPECT_EQ(skipped_of(*result), c.skipped);
  EXPECT_EQ(result->root_is_project, c.root_is_project);
}

// Test names are case indexes, since case names contain spaces that test names cannot.
INSTANTIATE_TEST_SUITE_P(Cases, ScanProjects, testing::ValuesIn(kScanCases),
                         [](const testing::TestParamInfo<ScanCase>& info) {
                           return std::to_string(info.index);
                         });

// A trailing slash on the given path must not double the separator in project paths; the Gradle
// module also reports no readme.
TEST(ScanProjectsPaths, ProjectPathsJoinTheGivenPath) {
  quelto_test::TempDir dir;
  quelto_test::make_tree(dir.path(),
                         {{"ws/app/go.mod", ""}, {"ws/gr/settings.gradle", "include 'm'"}, {"ws/gr/m/", ""}});
  const auto result = scan_projects((dir / "ws").string() + "/");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->projects.size(), 2u);
  EXPECT_EQ(result->projects[0].path, (dir / "ws/app").string());
  EXPECT_EQ(result->projects[1].path, (dir / "ws/gr/m").string());
  EXPECT_EQ(result->projects[1].docs.readme, false);
}

// Failures carry the system's error text, and an empty path reads as a missing folder.
TEST(ScanProjectsPaths, UnlistableFoldersFailWithTheSystemText) {
  quelto_test::TempDir dir;
  quelto_test::make_tree(dir.path(), {{"file", ""}});
  EXPECT_EQ(scan_projects((dir / "missing").string()).error(), "No such file or directory");
  EXPECT_EQ(scan_projects((dir / "file").string()).error(), "Not a directory");
  EXPECT_EQ(scan_projects("").error(), "No such file or directory");
}

// Modules keep settings order (z before a). 'gone' is missing and 'file' is not a folder, so only
// two remain, and each module's type comes from its own markers. A folder without settings yields
// no modules.
TEST(GradleModules, ModuleProjectsKeepSettingsOrder) {
  quelto_test::TempDir dir;
  quelto_test::make_tree(dir.path(), {{"b/settings.gradle", "include 'z', 'a', 'gone', 'file'"},
                                      {"b/z/", ""},
                                      {"b/a/angular.json", ""},
                                      {"b/file", ""}});
  const auto modules = detect_gradle_modules((dir / "b").string());
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_EQ(modules[0].id, "z");
  EXPECT_EQ(modules[1].project_type, ProjectType::Angular);
  EXPECT_TRUE(detect_gradle_modules((dir / "b/z").string()).empty());
}

}  // namespace
