#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "domain/git/git_status.hpp"

namespace quelto_app_lib::domain {

enum class ProjectType { Angular, Flutter, SpringBoot, Java, Rust, Go, Node, Unknown };

enum class ProjectStatus { Stopped, Running, Error };

// The kind's name as it travels ("SpringBoot").
std::string_view project_type_name(ProjectType type);
// The kind with exactly this name (case-sensitive), "Unknown" included.
std::optional<ProjectType> project_type_from_name(std::string_view name);

std::string_view project_status_name(ProjectStatus status);

// Documents and service details a project carries. `storybook_command` and
// `storybook_port` are set exactly when `storybook` is true; `api_port` only
// together with `swagger_path`.
struct ProjectDocs {
  bool readme = false;
  bool changelog = false;
  bool storybook = false;
  std::optional<std::string> storybook_command;
  std::optional<std::uint16_t> storybook_port;
  std::optional<std::string> openapi_file;  // relative to the project, '/' separators
  std::optional<std::string> swagger_path;  // starts with '/'
  std::optional<std::uint16_t> api_port;
};

// Working-tree state of the repository around a project's folder; the neutral
// value means no repository or nothing readable.
using ProjectGitState = git::GitStatus;

struct Project {
  std::string id;
  std::string name;
  std::string path;  // as handed to detection, not normalised
  ProjectType project_type = ProjectType::Unknown;
  std::string default_command;
  std::optional<std::string> git_branch;
  ProjectStatus status = ProjectStatus::Stopped;
  ProjectDocs docs;
  ProjectGitState git;
};

// The project's JSON object: every key always written in the record's order,
// absent values as null.
Json write_project_json(const Project& project);

// {"dirty": .., "ahead": .., "behind": ..}
Json write_git_state_json(const ProjectGitState& git);

}  // namespace quelto_app_lib::domain
