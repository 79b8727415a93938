#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quelto_app_lib::domain::git {

// The work state of the repository around one folder. The default value is the
// neutral one: no repository, or nothing could be read.
struct GitStatus {
  bool dirty = false;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;

  bool operator==(const GitStatus&) const = default;
};

// The checked-out branch and the work state around one folder.
struct ProjectGit {
  std::optional<std::string> branch;
  GitStatus status;

  bool operator==(const ProjectGit&) const = default;
};

}  // namespace quelto_app_lib::domain::git
