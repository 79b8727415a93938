/*
 * Byte-wise membership test and sort-then-deduplicate for branch name lists.
 */
#include "domain/git/branch_list.hpp"

#include <algorithm>

namespace quelto_app_lib::domain::git {

bool contains_name(const std::vector<std::string>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

void sort_unique_by_bytes(std::vector<std::string>& names) {
  // std::string compares its characters as unsigned bytes.
  std::ranges::sort(names);
  // Unique removes only adjacent repeats, so it needs the sort before it; erase then drops the
  // leftover tail.
  const auto repeated = std::ranges::unique(names);
  names.erase(repeated.begin(), repeated.end());
}

}  // namespace quelto_app_lib::domain::git
