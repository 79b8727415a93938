/*
 * Turns project types and statuses into their names and back, and writes a Project as a JSON
 * object. The docs and git state become nested objects. An empty optional field is written as JSON
 * null rather than left out, so every key is always present.
 */
#include "domain/project.hpp"

#include <array>
#include <utility>

namespace quelto_app_lib::domain {
namespace {

// One table serves both directions, so a name added here is both written and read; lookups walk it
// in order.
constexpr std::array<std::pair<ProjectType, std::string_view>, 8> kTypeNames{{
    {ProjectType::Angular, "Angular"},
    {ProjectType::Flutter, "Flutter"},
    {ProjectType::SpringBoot, "SpringBoot"},
    {ProjectType::Java, "Java"},
    {ProjectType::Rust, "Rust"},
    {ProjectType::Go, "Go"},
    {ProjectType::Node, "Node"},
    {ProjectType::Unknown, "Unknown"},
}};

template <class T>
Json optional_json(const std::optional<T>& value) {
  // Example: an empty port gives null, a port of 6006 gives the number 6006.
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

std::string_view project_type_name(ProjectType type) {
  for (const auto& [candidate, name] : kTypeNames) {
    if (candidate == type) return name;
  }
  // Reached only for a value outside the table.
  return "Unknown";
}

std::optional<ProjectType> project_type_from_name(std::string_view name) {
  for (const auto& [type, candidate] : kTypeNames) {
    if (candidate == name) return type;
  }
  // Names compare exactly, so "node" gives nothing.
  return std::nullopt;
}

std::string_view project_status_name(ProjectStatus status) {
  switch (status) {
    case ProjectStatus::Stopped:
      return "Stopped";
    case ProjectStatus::Running:
      return "Running";
    case ProjectStatus::Error:
      return "Error";
  }
  // Reached only for a value outside the three named statuses, which is written as "Stopped".
  return "Stopped";
}

Json write_git_state_json(const ProjectGitState& git) {
  Json out = Json::object();
  out["dirty"] = git.dirty;
  out["ahead"] = git.ahead;
  out["behind"] = git.behind;
  return out;
}

Json write_project_json(const Project& project) {
  Json docs = Json::object();
  docs["readme"] = project.docs.readme;
  docs["changelog"] = project.docs.changelog;
  docs["storybook"] = project.docs.storybook;
  docs["storybook_command"] = optional_json(project.docs.storybook_command);
  docs["storybook_port"] = optional_json(project.docs.storybook_port);
  docs["openapi_file"] = optional_json(project.docs.openapi_file);
  docs["swagger_path"] = optional_json(project.docs.swagger_path);
  docs["api_port"] = optional_json(project.docs.api_port);

  // The docs object is built first and then moved into the "docs" member.
  Json out = Json::object();
  out["id"] = project.id;
  out["name"] = project.name;
  out["path"] = project.path;
  out["project_type"] = project_type_name(project.project_type);
  out["default_command"] = project.default_command;
  out["git_branch"] = optional_json(project.git_branch);
  out["status"] = project_status_name(project.status);
  out["docs"] = std::move(docs);
  out["git"] = write_git_state_json(project.git);
  return out;
}

}  // namespace quelto_app_lib::domain
