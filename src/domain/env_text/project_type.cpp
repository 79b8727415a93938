/*
 * Turns a project-type name into a ProjectType, or into an error message naming it.
 */
#include "domain/env_text/project_type.hpp"

#include <fmt/format.h>

namespace quelto_app_lib::domain::env_text {

std::expected<ProjectType, std::string> parse_project_type(std::string_view name) {
  if (auto type = project_type_from_name(name)) return *type;
  return std::unexpected(fmt::format("Unknown project type {}", name));
}

}  // namespace quelto_app_lib::domain::env_text
