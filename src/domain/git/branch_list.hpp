#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelto_app_lib::domain::git {

// One local branch with its distance to its upstream (0 and 0 without one).
struct LocalBranch {
  std::string name;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;

  bool operator==(const LocalBranch&) const = default;
};

// The branches of one repository. Names are sorted by their bytes.
struct BranchList {
  std::vector<std::string> local;
  std::vector<std::string> remote;  // branches of origin, without "origin/"
  std::optional<std::string> current;
  std::optional<std::string> root;

  bool operator==(const BranchList&) const = default;
};

// Whether `name` stands in `names`, compared byte for byte.
bool contains_name(const std::vector<std::string>& names, std::string_view name);

// Sorts by bytes (a prefix first) and drops repeated names.
void sort_unique_by_bytes(std::vector<std::string>& names);

}  // namespace quelto_app_lib::domain::git
