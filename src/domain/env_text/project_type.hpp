#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "domain/project.hpp"

namespace quelto_app_lib::domain::env_text {

using domain::ProjectType;

// Exactly one of the kind names (case-sensitive), else "Unknown project type {}".
std::expected<ProjectType, std::string> parse_project_type(std::string_view name);

}  // namespace quelto_app_lib::domain::env_text
