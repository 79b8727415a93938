#pragma once

#include <string_view>

namespace quelto_app_lib::domain::git {

// A branch name that is safe to hand to git: a valid reference component list
// that can never be read as an option or a revision expression.
bool is_valid_branch_name(std::string_view name);

bool has_backslash(std::string_view name);

// Whether any '/'-separated component of the name breaks the component rules.
bool has_invalid_component(std::string_view name);

}  // namespace quelto_app_lib::domain::git
