/*
 * Tests the package.json helpers: which script is taken as the Storybook script, how a run command
 * quotes a script name, which Swagger path follows from the dependencies, and which port is read
 * from the scripts. Each test parses a manifest first and passes the resulting Json to the helper
 * under test.
 */
#include "domain/package_manifest.hpp"

#include <gtest/gtest.h>

#include "domain/json_reader.hpp"

namespace {

using namespace quelto_app_lib::domain::package_manifest;
using quelto_app_lib::Json;

// Calls value() on the parse result, so every fixture below must be valid JSON.
Json parse(std::string_view text) { return quelto_app_lib::domain::json_reader::parse(text).value(); }

struct StorybookCase {
  std::string package;
  std::optional<std::string> name;
};

TEST(PackageManifest, ChoosesTheStorybookScript) {
  // An exact "storybook" name wins over others; otherwise a name matches when a colon-separated
  // part equals "storybook" ignoring ASCII case, so "dev:StoryBook" matches but "Build-StoryBook"
  // and "storybook-build" do not; non-string scripts are skipped, and a non-object manifest or
  // scripts field gives none.
  const StorybookCase cases[] = {
      {R"({"scripts":{"storybook:dev":"a","storybook":"b"}})", "storybook"},
      {R"({"scripts":{"storybook":5,"storybook:dev":"a"}})", "storybook:dev"},
      {R"({"scripts":{"Build-StoryBook":"a","dev:StoryBook":"b"}})", "dev:StoryBook"},
      {R"({"scripts":{"storybook-build":"a"}})", std::nullopt},
      {R"({"scripts":{"docs":"storybook dev"}})", std::nullopt},
      {R"({"scripts":["storybook"]})", std::nullopt},
      {R"({"scripts":{"ΣTORYBOOK":"x","STORYBOOK":"y"}})", "STORYBOOK"},
      {R"([1])", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto script = storybook_script(parse(c.package));
    EXPECT_EQ(script ? std::optional(script->name) : std::nullopt, c.name) << c.package;
  }
  EXPECT_EQ(storybook_script(parse(R"({"scripts":{"sb:storybook":"sb -p 1"}})"))->value, "sb -p 1");
}

TEST(PackageManifest, QuotesScriptNamesThatAreNoPlainWord) {
  // Names made only of letters, digits and @ / . _ + - : are left bare; any other name is wrapped
  // in single quotes, and each quote inside becomes '\'' so the shell reads it as one word.
  EXPECT_EQ(run_script_command("pnpm", "storybook:dev"), "pnpm run storybook:dev");
  EXPECT_EQ(run_script_command("npm", "@scope/sb-1.0_x+y"), "npm run @scope/sb-1.0_x+y");
  EXPECT_EQ(run_script_command("npm", "storybook; rm -rf ~"), "npm run 'storybook; rm -rf ~'");
  EXPECT_EQ(run_script_command("yarn", "it's $(storybook)"), "yarn run 'it'\\''s $(storybook)'");
}

TEST(PackageManifest, SwaggerRulesGoInRuleOrder) {
  // Rules are tried in a fixed order rather than by where a dependency appears: @nestjs/swagger
  // beats tsoa, and swagger-ui-express in devDependencies beats tsoa in dependencies; names match
  // case-sensitively, and a dependencies array is ignored.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"({"dependencies":{"tsoa":"1","@nestjs/swagger":"1"}})", "/api"},
      {R"({"devDependencies":{"swagger-ui-express":"1"},"dependencies":{"tsoa":"1"}})", "/api-docs"},
      {R"({"dependencies":{"@fastify/swagger":"1"}})", "/documentation"},
      {R"({"dependencies":{"fastify-swagger":"1"}})", "/documentation"},
      {R"({"dependencies":{"tsoa":"1"}})", "/docs"},
      {R"({"dependencies":["tsoa"],"devDependencies":{"x":"1"}})", std::nullopt},
      {R"({"dependencies":{"Tsoa":"1"}})", std::nullopt},
  };
  for (const auto& [package, path] : cases) EXPECT_EQ(swagger_path(parse(package)), path) << package;
}

TEST(PackageManifest, ApiPortComesFromTheFirstNonStorybookScript) {
  const std::pair<std::string, std::optional<std::uint16_t>> cases[] = {
      {R"({"scripts":{"storybook":"sb -p 6006","start":"nest start --port 3000","dev":"x -p 4"}})", 3000},
      {R"({"scripts":{"build":"tsc","dev":7,"serve":"x -p=4000"}})", 4000},
      {R"({"scripts":{"StoryBook:ci":"sb --port 1"}})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& [package, port] : cases) EXPECT_EQ(script_api_port(parse(package)), port) << package;
}

}  // namespace
