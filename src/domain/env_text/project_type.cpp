#include "domain/env_text/project_type.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace quelto_app_lib::domain::env_text {

std::expected<ProjectType, std::string> parse_project_type(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, ProjectType>, 8> kNames{{
      {"Angular", ProjectType::Angular},
      {"Flutter", ProjectType::Flutter},
      {"SpringBoot", ProjectType::SpringBoot},
      {"Java", ProjectType::Java},
      {"Rust", ProjectType::Rust},
      {"Go", ProjectType::Go},
      {"Node", ProjectType::Node},
      {"Unknown", ProjectType::Unknown},
  }};
  for (const auto& [text, type] : kNames) {
    if (text == name) return type;
  }
  return std::unexpected(fmt::format("Unknown project type {}", name));
}

}  // namespace quelto_app_lib::domain::env_text
