/*
 * Recognises a single folder as a project by testing marker files in a fixed order, then fills in
 * its start command, document flags, Storybook and Swagger settings and git state. detect_project
 * drives the path: kind_and_command picks the kind, jvm_default_command and build_tool build the
 * JVM command, and detect_storybook and detect_swagger share one parsed package.json. All reads of
 * the folder go through the FolderEntries the caller passes, so a caller that already holds the
 * entries can reuse them.
 */
#include "infrastructure/catalogue/project_detection.hpp"

#include <fmt/format.h>

#include <array>

#include "domain/config_ports.hpp"
#include "domain/json_reader.hpp"
#include "domain/package_manifest.hpp"
#include "domain/path_text.hpp"
#include "domain/text/lower_case.hpp"
#include "domain/text/utf8.hpp"
#include "infrastructure/catalogue/bounded_read.hpp"
#include "infrastructure/catalogue/doc_files.hpp"
#include "infrastructure/catalogue/project_git.hpp"

namespace quelto_app_lib::infrastructure::catalogue {
namespace {

using domain::Project;
using domain::ProjectType;

// Picks the wrapper name and the fallback tool in build_tool, and the build files and task names
// in jvm_default_command.
enum class JvmBuild { Gradle, Maven };

// The port used when no Storybook script names one, and the port written into the command for a
// bare .storybook folder.
constexpr std::uint16_t kStorybookPort = 6006;
// Folders above a project searched for the build tool's wrapper.
constexpr int kWrapperLevels = 3;

constexpr std::string_view kGradleBuildFiles[] = {"build.gradle.kts", "build.gradle"};
// Any one of these makes the folder a Gradle project, but only the first two are read for Spring
// Boot text, so a folder with only a settings file is judged on extra_build_text alone.
constexpr std::string_view kGradleMarkers[] = {"build.gradle.kts", "build.gradle", "settings.gradle.kts",
                                               "settings.gradle"};
constexpr std::string_view kMavenBuildFiles[] = {"pom.xml"};

// Files that may name springdoc or springfox.
constexpr std::string_view kSpringFiles[] = {
    "pom.xml",
    "build.gradle",
    "build.gradle.kts",
    "src/main/resources/application.properties",
    "src/main/resources/application.yml",
    "src/main/resources/application.yaml",
    "application.properties",
    "application.yml",
    "application.yaml",
};
// Every properties file is tried before any YAML file, so a port in application.properties wins
// over one in application.yml.
constexpr std::string_view kSpringProperties[] = {"src/main/resources/application.properties",
                                                  "application.properties"};
constexpr std::string_view kSpringYaml[] = {"src/main/resources/application.yml",
                                            "src/main/resources/application.yaml", "application.yml",
                                            "application.yaml"};

// The wrapper script in the folder or up to three folders above it, as the
// command names it from the folder; else the tool on the PATH.
std::string build_tool(FolderEntries& folder, JvmBuild build) {
  const std::string_view wrapper = build == JvmBuild::Gradle ? "gradlew" : "mvnw";
  if (folder.is_regular_file(wrapper)) return fmt::format("./{}", wrapper);
  // parent gives nothing past the filesystem root, which ends the search early.
  std::optional<std::string> place = domain::path_text::parent(folder.folder());
  std::string up;
  // Each level up adds one "../", so a wrapper found two folders up gives "../../gradlew".
  for (int level = 1; level <= kWrapperLevels && place; ++level) {
    up += "../";
    // Folders above are outside `folder`, so they are looked up on the filesystem path directly.
    if (entry_kind(std::filesystem::path(*place) / wrapper) == EntryKind::Regular) {
      return up + std::string(wrapper);
    }
    place = domain::path_text::parent(*place);
  }
  // No wrapper in the folder or the three above it: the tool is taken from the PATH.
  return build == JvmBuild::Gradle ? "gradle" : "mvn";
}

struct KindAndCommand {
  ProjectType type;
  std::string command;
};

KindAndCommand jvm_default_command(FolderEntries& folder, JvmBuild build,
                                   const std::string* extra_build_text) {
  const auto names = build == JvmBuild::Gradle ? std::span<const std::string_view>(kGradleBuildFiles)
                                               : std::span<const std::string_view>(kMavenBuildFiles);
  // A missing build file counts as empty text, so only extra_build_text can then mark Spring Boot.
  std::string text = read_first_file(folder, names).value_or(std::string());
  if (extra_build_text) text += *extra_build_text;
  const bool spring = text.find("org.springframework.boot") != std::string::npos ||
                      text.find("spring-boot-starter") != std::string::npos;
  std::string_view task;
  if (build == JvmBuild::Gradle) {
    task = spring ? "bootRun" : "run";
  } else {
    task = spring ? "spring-boot:run" : "compile exec:java";
  }
  return {spring ? ProjectType::SpringBoot : ProjectType::Java,
          fmt::format("{} {}", build_tool(folder, build), task)};
}

// The order settles folders with several markers: angular.json with package.json is Angular,
// build.gradle with pom.xml is Gradle, and package.json alone comes last as Node.
std::optional<KindAndCommand> kind_and_command(FolderEntries& folder, const std::string* extra_build_text) {
  if (folder.exists("angular.json")) return KindAndCommand{ProjectType::Angular, "npm start"};
  if (folder.exists("pubspec.yaml")) return KindAndCommand{ProjectType::Flutter, "flutter run"};
  // Given root build text makes the folder a Gradle module even without a build file of its own.
  bool gradle = extra_build_text != nullptr;
  for (const auto name : kGradleMarkers) {
    if (gradle) break;
    gradle = folder.is_regular_file(name);
  }
  if (gradle) return jvm_default_command(folder, JvmBuild::Gradle, extra_build_text);
  if (folder.is_regular_file("pom.xml")) {
    return jvm_default_command(folder, JvmBuild::Maven, extra_build_text);
  }
  if (folder.exists("Cargo.toml")) return KindAndCommand{ProjectType::Rust, "cargo run"};
  if (folder.exists("go.mod")) return KindAndCommand{ProjectType::Go, "go run ."};
  if (folder.exists("package.json")) return KindAndCommand{ProjectType::Node, "npm run dev"};
  return std::nullopt;
}

// package.json as parsed JSON; nothing when it is missing or malformed.
std::optional<Json> read_package_json(FolderEntries& folder) {
  const auto text = read_text_capped(folder, "package.json");
  if (!text) return std::nullopt;
  auto value = domain::json_reader::parse(*text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// A Storybook script in package.json comes first: it is run through the lock file's package
// manager, and its port is read from the script text, else 6006. Without such a script, a
// .storybook folder alone still counts.
void detect_storybook(FolderEntries& folder, const std::optional<Json>& package, domain::ProjectDocs& docs) {
  if (package) {
    if (auto script = domain::package_manifest::storybook_script(*package)) {
      docs.storybook = true;
      docs.storybook_command =
          domain::package_manifest::run_script_command(package_manager(folder), script->name);
      docs.storybook_port = domain::config_ports::port_from_script(script->value).value_or(kStorybookPort);
      return;
    }
  }
  if (!folder.is_directory(".storybook")) return;
  const auto manager = package_manager(folder);
  // For example, a folder holding yarn.lock gives "yarn storybook dev --port 6006".
  const std::string_view runner = manager == "pnpm" ? "pnpm exec" : manager == "yarn" ? "yarn" : "npx";
  docs.storybook = true;
  docs.storybook_command = fmt::format("{} storybook dev --port {}", runner, kStorybookPort);
  docs.storybook_port = kStorybookPort;
}

// Each file is lower-cased before the search, so "SpringDoc" matches too. springdoc returns at
// once, so it outranks springfox even when springfox was found in an earlier file.
std::optional<std::string> spring_swagger_path(FolderEntries& folder) {
  bool springfox = false;
  for (const auto name : kSpringFiles) {
    const auto text = read_text_capped(folder, name);
    if (!text) continue;
    const auto lower = domain::text::to_lower(*text);
    if (lower.find("springdoc") != std::string::npos) return "/swagger-ui/index.html";
    if (lower.find("springfox") != std::string::npos) springfox = true;
  }
  if (springfox) return "/swagger-ui.html";
  return std::nullopt;
}

std::optional<std::uint16_t> spring_server_port(FolderEntries& folder) {
  for (const auto name : kSpringProperties) {
    const auto text = read_text_capped(folder, name);
    if (!text) continue;
    if (auto port = domain::config_ports::properties_server_port(*text)) return port;
  }
  for (const auto name : kSpringYaml) {
    const auto text = read_text_capped(folder, name);
    if (!text) continue;
    if (auto port = domain::config_ports::yaml_server_port(*text)) return port;
  }
  return std::nullopt;
}

// A Swagger path in package.json wins; its port comes from the scripts, then from a .env file.
// Only without that path are the Spring files searched, and the server port is read only when they
// give a Swagger path.
void detect_swagger(FolderEntries& folder, const std::optional<Json>& package, domain::ProjectDocs& docs) {
  if (package) {
    if (auto path = domain::package_manifest::swagger_path(*package)) {
      docs.swagger_path = std::move(path);
      docs.api_port = domain::package_manifest::script_api_port(*package);
      if (!docs.api_port) {
        if (const auto env = read_text_capped(folder, ".env")) {
          docs.api_port = domain::config_ports::dotenv_port(*env);
        }
      }
      return;
    }
  }
  docs.swagger_path = spring_swagger_path(folder);
  if (docs.swagger_path) docs.api_port = spring_server_port(folder);
}

}  // namespace

// The pnpm lock is checked before yarn's, so a folder holding both counts as pnpm; with no lock
// file the answer is npm.
std::string package_manager(FolderEntries& folder) {
  if (folder.exists("pnpm-lock.yaml")) return "pnpm";
  if (folder.exists("yarn.lock")) return "yarn";
  return "npm";
}

std::optional<Project> detect_project(FolderEntries& folder, const std::string* extra_build_text) {
  const std::string& path = folder.folder();
  // A path that is not UTF-8, or that has no last name, gives nothing before any marker file is
  // read.
  if (!domain::text::is_valid_utf8(path)) return std::nullopt;
  const auto name = domain::path_text::last_name(path);
  if (!name) return std::nullopt;

  auto kind = kind_and_command(folder, extra_build_text);
  if (!kind) return std::nullopt;

  // The id and the name both start as the folder's last name; their uniqueness is not checked
  // here.
  Project project;
  project.id = std::string(*name);
  project.name = std::string(*name);
  project.path = path;
  project.project_type = kind->type;
  project.default_command = std::move(kind->command);
  attach_git_state(project);

  auto& docs = project.docs;
  docs.readme = find_doc_file(folder, kReadmeNames).has_value();
  docs.changelog = find_doc_file(folder, kChangelogNames).has_value();
  docs.openapi_file = find_openapi_file(folder);
  // package.json is parsed once here and shared by both checks below.
  const auto package = read_package_json(folder);
  detect_storybook(folder, package, docs);
  detect_swagger(folder, package, docs);
  // Every newly detected project starts as stopped.
  project.status = domain::ProjectStatus::Stopped;
  return project;
}

std::optional<Project> detect_project(const std::string& path,
                                      const std::optional<std::string>& extra_build_text) {
  FolderEntries folder(path);
  // A given but empty text still passes a non-null pointer, so the folder is treated as a Gradle
  // module.
  return detect_project(folder, extra_build_text ? &*extra_build_text : nullptr);
}

}  // namespace quelto_app_lib::infrastructure::catalogue
