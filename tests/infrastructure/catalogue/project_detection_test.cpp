/*
 * Tests detect_project against fixture folders. Each case builds a tree, detects one folder,
 * optionally with build text from an enclosing Gradle root, and checks the project's JSON from
 * write_project_json. Only members listed in the case's expected JSON are checked, recursing into
 * nested objects, so a case states just what it is about. An expected "null" means no project may
 * be detected. The cases fix marker priority, run commands, wrapper search, size and UTF-8 limits
 * on build files, document flags, Storybook set-up, Swagger paths and API ports.
 */
#include "infrastructure/catalogue/project_detection.hpp"

#include <gtest/gtest.h>

#include "domain/json_reader.hpp"
#include "support/fixture_tree.hpp"

namespace {

using namespace quelto_app_lib::infrastructure::catalogue;
using quelto_app_lib::Json;
using quelto_test::FixtureEntry;

// One detection case: the tree, the folder to detect, optional root build text and the expected
// JSON members.
struct DetectCase {
  std::string name;
  std::vector<FixtureEntry> files;
  // May end in a slash or hold bytes that are not valid UTF-8, both of which some cases test.
  std::string folder;  // relative to the fixture root
  // Build text of an enclosing Gradle root, as a module gets it. An empty string still makes the
  // folder Java and finds ../gradlew, and Spring text there makes it SpringBoot with bootRun.
  std::optional<std::string> extra_build_text;
  // Members the project's JSON must have (nested objects compared member by
  // member); "null" when no project is expected.
  std::string expected;
};

// Every member of `expected` equals the one in `actual`.
void expect_members(const Json& actual, const Json& expected, const std::string& where) {
  // Members present only in actual are ignored, and arrays and scalars are compared whole. where
  // grows a dotted prefix such as "docs." for failure messages.
  for (const auto& [key, value] : expected.items()) {
    // ASSERT ends only this call, so a missing key stops the checks below it in this object.
    ASSERT_TRUE(actual.contains(key)) << where << key;
    if (value.is_object()) {
      expect_members(actual[key], value, where + key + ".");
    } else {
      EXPECT_EQ(actual[key], value) << where << key;
    }
  }
}

// A million spaces, the build-file limit these cases assume. kMb + "x" is one byte over, while the
// 19-byte "spring-boot-starter" plus kMb.substr(19), 999,981 bytes, is exactly 1,000,000.
const std::string kMb(1'000'000, ' ');

// Angular beats Node and Flutter beats Gradle. A Gradle marker must be a regular file, but a
// Cargo.toml folder still counts, and a dangling marker link is nothing. An oversized or non-UTF-8
// build.gradle.kts gives way to build.gradle. The Gradle wrapper is sought in the folder and up to
// three parents, so ../../../gradlew is found but a fourth level is not. A folder name that is not
// UTF-8 gives no project.
const DetectCase kCases[] = {
    // Kinds and commands.
    {"angular beats node",
     {{"a/angular.json", "{}"}, {"a/package.json", "{}"}},
     "a",
     {},
     R"({"id":"a","name":"a","project_type":"Angular","default_command":"npm start","status":"Stopped"})"},
    {"flutter beats gradle",
     {{"a/pubspec.yaml", ""}, {"a/build.gradle", ""}},
     "a",
     {},
     R"({"project_type":"Flutter","default_command":"flutter run"})"},
    {"gradle marker must be a file",
     {{"a/build.gradle/", ""}, {"a/package.json", "{}"}},
     "a",
     {},
     R"({"project_type":"Node","default_command":"npm run dev"})"},
    {"gradle folder marker alone is nothing", {{"a/build.gradle/", ""}}, "a", {}, "null"},
    {"cargo folder still counts",
     {{"a/Cargo.toml/", ""}},
     "a",
     {},
     R"({"project_type":"Rust","default_command":"cargo run"})"},
    {"go", {{"a/go.mod", ""}}, "a", {}, R"({"project_type":"Go","default_command":"go run ."})"},
    {"dangling marker link is nothing", {{"a/package.json", "->missing"}}, "a", {}, "null"},
    {"settings file alone is gradle",
     {{"a/settings.gradle.kts", ""}},
     "a",
     {},
     R"({"project_type":"Java","default_command":"gradle run"})"},
    {"module with empty root build text",
     {{"r/gradlew", ""}, {"r/m/", ""}},
     "r/m",
     "",
     R"({"project_type":"Java","default_command":"../gradlew run"})"},
    {"spring only in the root build text",
     {{"r/m/", ""}},
     "r/m",
     "plugins { id 'org.springframework.boot' }",
     R"({"project_type":"SpringBoot","default_command":"gradle bootRun"})"},
    {"oversized kts counts as empty",
     {{"a/build.gradle.kts", kMb + "x"}, {"a/build.gradle", "org.springframework.boot"}},
     "a",
     {},
     R"({"project_type":"Java"})"},
    {"kts of exactly the limit is read",
     {{"a/build.gradle.kts", "spring-boot-starter" + kMb.substr(19)}},
     "a",
     {},
     R"({"project_type":"SpringBoot","default_command":"gradle bootRun"})"},
    {"non-UTF-8 kts gives way to build.gradle",
     {{"a/build.gradle.kts", "\xFF"}, {"a/build.gradle", "spring-boot-starter-web"}},
     "a",
     {},
     R"({"project_type":"SpringBoot"})"},
    {"wrapper in the folder",
     {{"a/gradlew", ""}, {"a/build.gradle", ""}},
     "a",
     {},
     R"({"default_command":"./gradlew run"})"},
    {"wrapper three levels up",
     {{"w/1/gradlew", ""}, {"w/1/2/3/a/build.gradle", ""}},
     "w/1/2/3/a",
     {},
     R"({"default_command":"../../../gradlew run"})"},
    {"wrapper four levels up is not found",
     {{"w/gradlew", ""}, {"w/1/2/3/a/build.gradle", ""}},
     "w/1/2/3/a",
     {},
     R"({"default_command":"gradle run"})"},
    {"wrapper folder is not a wrapper",
     {{"a/gradlew/", ""}, {"a/build.gradle", ""}},
     "a",
     {},
     R"({"default_command":"gradle run"})"},
    {"maven spring with wrapper",
     {{"a/pom.xml", "<a>spring-boot-starter</a>"}, {"a/mvnw", ""}},
     "a",
     {},
     R"({"project_type":"SpringBoot","default_command":"./mvnw spring-boot:run"})"},
    {"plain maven",
     {{"a/pom.xml", "<project/>"}},
     "a",
     {},
     R"({"project_type":"Java","default_command":"mvn compile exec:java"})"},
    {"trailing slash names the folder", {{"a/go.mod", ""}}, "a/", {}, R"({"id":"a","name":"a"})"},
    {"non-UTF-8 folder name", {{"b\xFF/go.mod", ""}}, "b\xFF", {}, "null"},

    // Documents.
    {"readme and changelog",
     {{"a/go.mod", ""}, {"a/Readme.md", ""}, {"a/HISTORY.md", ""}, {"a/docs/openapi.yaml", ""}},
     "a",
     {},
     R"({"docs":{"readme":true,"changelog":true,"openapi_file":"docs/openapi.yaml"}})"},

    // Storybook.
    {"storybook script with its port",
     {{"a/package.json", R"({"scripts":{"build-storybook":"x","Storybook-Dev":"sb dev --port=7007"}})"},
      {"a/yarn.lock", ""}},
     "a",
     {},
     R"({"docs":{"storybook":true,"storybook_command":"yarn run Storybook-Dev","storybook_port":7007}})"},
    {"storybook script without port",
     {{"a/package.json", R"({"scripts":{"storybook":"sb dev"}})"}},
     "a",
     {},
     R"({"docs":{"storybook":true,"storybook_command":"npm run storybook","storybook_port":6006}})"},
    {"storybook folder with unparseable package.json",
     {{"a/package.json", "{"}, {"a/.storybook/", ""}},
     "a",
     {},
     R"({"docs":{"storybook":true,"storybook_command":"npx storybook dev --port 6006","storybook_port":6006}})"},
    {"storybook folder with both lock files",
     {{"a/package.json", "{}"}, {"a/.storybook/", ""}, {"a/yarn.lock", ""}, {"a/pnpm-lock.yaml", ""}},
     "a",
     {},
     R"({"docs":{"storybook_command":"pnpm exec storybook dev --port 6006"}})"},
    {"storybook file is no set-up",
     {{"a/package.json", "{}"}, {"a/.storybook", ""}},
     "a",
     {},
     R"({"docs":{"storybook":false,"storybook_command":null,"storybook_port":null}})"},
    {"package.json FIFO does not hang",
     {{"a/package.json", "|fifo"}},
     "a",
     {},
     R"({"project_type":"Node","docs":{"storybook":false}})"},

    // Swagger and API port.
    {"nest port from a script",
     {{"a/package.json",
       R"({"dependencies":{"@nestjs/swagger":"1"},"scripts":{"start":"nest start -p 4000"}})"},
      {"a/.env", "PORT=5000"}},
     "a",
     {},
     R"({"docs":{"swagger_path":"/api","api_port":4000}})"},
    {"nest port from .env",
     {{"a/package.json", R"({"devDependencies":{"tsoa":"1"}})"}, {"a/.env", "# x\n  PORT= +3001 \n"}},
     "a",
     {},
     R"({"docs":{"swagger_path":"/docs","api_port":3001}})"},
    {"first PORT line decides",
     {{"a/package.json", R"({"dependencies":{"swagger-ui-express":"1"}})"}, {"a/.env", "PORT=\nPORT=1\n"}},
     "a",
     {},
     R"({"docs":{"swagger_path":"/api-docs","api_port":null}})"},
    {"package rule skips the spring files",
     {{"a/package.json", R"({"dependencies":{"tsoa":"1"}})"},
      {"a/application.properties", "springdoc\nserver.port=1"}},
     "a",
     {},
     R"({"docs":{"swagger_path":"/docs","api_port":null}})"},
    {"springdoc beats springfox, properties port",
     {{"a/pom.xml", "SpringFox"},
      {"a/src/main/resources/application.properties", "# SpringDoc\nserver.port=${P}\nserver.port = 8081"}},
     "a",
     {},
     R"({"docs":{"swagger_path":"/swagger-ui/index.html","api_port":8081}})"},
    {"springfox with yaml port in a node folder",
     {{"a/package.json", R"({"dependencies":{"express":"1"}})"},
      {"a/application.yml", "springfox: true\nserver:\n  port: x\n"},
      {"a/application.yaml", "server:\n\n  port: 9090\n"}},
     "a",
     {},
     R"({"project_type":"Node","docs":{"swagger_path":"/swagger-ui.html","api_port":9090}})"},
    {"no swagger leaves the port absent",
     {{"a/go.mod", ""}, {"a/.env", "PORT=1"}},
     "a",
     {},
     R"({"docs":{"swagger_path":null,"api_port":null,"openapi_file":null,"readme":false}})"},
};

// In the Storybook cases, a script whose name contains "storybook" is chosen, and its --port=
// gives the port, else 6006. A .storybook folder without a usable script gives an exec command,
// with pnpm preferred when both lock files exist. A .storybook file or a FIFO package.json means
// no set-up.
class DetectProject : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectProject, RecognisesTheFolder) {
  const auto& c = GetParam();
  quelto_test::TempDir dir;
  quelto_test::make_tree(dir.path(), c.files);
  const std::string folder = dir.path().string() + "/" + c.folder;
  // Swagger dependencies in package.json fix the path. The port is taken from a script's -p, else
  // the first PORT line of .env, trimmed and allowing '+'. An empty first PORT gives no port even
  // when a later one has a value.
  const auto project = detect_project(folder, c.extra_build_text);
  // The case text always parses, so value() is safe here; "null" parses to a JSON null, which
  // means no project is expected.
  const auto expected = quelto_app_lib::domain::json_reader::parse(c.expected).value();
  if (expected.is_null()) {
    EXPECT_FALSE(project);
    return;
  }
  ASSERT_TRUE(project);
  EXPECT_EQ(project->path, folder);
  // Spring files are read only when package.json gave no Swagger rule. SpringDoc beats SpringFox.
  // A port such as ${P} or x is passed over for the next line or file, and with no Swagger rule
  // api_port stays null even when .env has PORT.
  expect_members(quelto_app_lib::domain::write_project_json(*project), expected, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, DetectProject, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DetectCase>& info) {
                           return std::to_string(info.index);
                         });

}  // namespace
