#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quelto_app_lib::domain::env_text {

// The project kinds as the web UI names them in `projectType`.
enum class ProjectType { Angular, Flutter, SpringBoot, Java, Rust, Go, Node, Unknown };

// Exactly one of the names (case-sensitive), else "Unknown project type {}".
std::expected<ProjectType, std::string> parse_project_type(std::string_view name);

}  // namespace quelto_app_lib::domain::env_text
