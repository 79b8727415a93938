#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "domain/git/switch_plan.hpp"

namespace quelto_app_lib::infrastructure::git {

using domain::git::SwitchPlan;

enum class Fetch { Origin, Skip };

// A fetch that runs longer than this is stopped, so the plan still comes.
inline constexpr std::chrono::seconds kFetchTimeLimit{120};

// What switching the repository around `folder` to `branch` would do, after an
// optional `git fetch --prune origin`. Never fails: a folder in no repository
// or a bad name gives a blocked plan, a failed fetch fills `fetch_error`.
SwitchPlan compute_switch_plan(const std::filesystem::path& folder, std::string_view branch,
                               Fetch fetch);

}  // namespace quelto_app_lib::infrastructure::git
