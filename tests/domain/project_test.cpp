/*
 * Checks the JSON writers and name tables for projects and scan results. write_project_json is
 * compared as a dumped string, so the expectation fixes the key order, the nested docs and git
 * objects, and the null written for each unset optional field. Every project type name must map
 * back to the same enum value. sort_by_name must order projects and skipped entries by bytes,
 * keeping equal names in the order they were added.
 */
#include "domain/project.hpp"

#include <gtest/gtest.h>

#include "domain/scan_result.hpp"

namespace {

using namespace quelto_app_lib::domain;

// The unset branch, storybook command, storybook port and openapi file come out as null. The
// defaults give status Stopped, false flags and zero git counts, and an api_port of zero is
// written as 0, not null.
TEST(Project, WritesEveryKeyInOrderWithNulls) {
  Project project;
  project.id = "api-2";
  project.name = "api";
  project.path = "/w/api/";
  project.project_type = ProjectType::SpringBoot;
  project.default_command = "./mvnw spring-boot:run";
  project.docs.readme = true;
  project.docs.swagger_path = "/swagger-ui.html";
  project.docs.api_port = 0;
  EXPECT_EQ(write_project_json(project).dump(),
            R"({"id":"api-2","name":"api","path":"/w/api/","project_type":"SpringBoot",)"
            R"("default_command":"./mvnw spring-boot:run","git_branch":null,"status":"Stopped",)"
            R"("docs":{"readme":true,"changelog":false,"storybook":false,"storybook_command":null,)"
            R"("storybook_port":null,"openapi_file":null,"swagger_path":"/swagger-ui.html","api_port":0},)"
            R"("git":{"dirty":false,"ahead":0,"behind":0}})");

  project.git_branch = "main";
  // behind is set to the largest 32-bit unsigned value, and it must come out as that same number.
  project.git = {true, 2, 4294967295u};
  project.docs.storybook = true;
  project.docs.storybook_command = "npm run storybook";
  project.docs.storybook_port = 6006;
  const auto json = write_project_json(project);
  EXPECT_EQ(json["git_branch"], "main");
  EXPECT_EQ(json["git"].dump(), R"({"dirty":true,"ahead":2,"behind":4294967295})");
  EXPECT_EQ(json["docs"]["storybook_port"], 6006);
}

TEST(Project, TypeNamesTravelBothWays) {
  for (const auto type :
       {ProjectType::Angular, ProjectType::Flutter, ProjectType::SpringBoot, ProjectType::Java,
        ProjectType::Rust, ProjectType::Go, ProjectType::Node, ProjectType::Unknown}) {
    EXPECT_EQ(project_type_from_name(project_type_name(type)), type);
  }
  // Name lookup is case-sensitive, so the lower-case springboot gives no type.
  EXPECT_EQ(project_type_from_name("springboot"), std::nullopt);
  EXPECT_EQ(project_status_name(ProjectStatus::Running), "Running");
}

TEST(ScanResult, SortsByBytesKeepingEqualNamesInOrder) {
  ScanResult result;
  for (const auto* name : {"b", "a", "B", "ab", "a"}) {
    Project p;
    p.name = name;
    // The id carries the index at which the entry was added, so the expected ids show that a1
    // stays before a4.
    p.id = std::string(name) + std::to_string(result.projects.size());
    result.projects.push_back(p);
    result.skipped.push_back({name, "r"});
  }
  sort_by_name(result.projects);
  sort_by_name(result.skipped);
  std::vector<std::string> ids;
  for (const auto& p : result.projects) ids.push_back(p.id);
  // B sorts before every lower-case name because its byte is smaller, and ab follows a because a
  // is its prefix.
  EXPECT_EQ(ids, (std::vector<std::string>{"B2", "a1", "a4", "ab3", "b0"}));
  EXPECT_EQ(result.skipped.front().name, "B");
  // Built in member order: no projects, one skipped entry, and root_is_project set to true.
  EXPECT_EQ(write_scan_result_json({{}, {{"x", "why"}}, true}).dump(),
            R"({"projects":[],"skipped":[{"name":"x","reason":"why"}],"root_is_project":true})");
}

}  // namespace
