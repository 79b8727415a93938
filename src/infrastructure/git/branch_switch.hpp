#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "domain/git/switch_report.hpp"

namespace quelto_app_lib::infrastructure::git {

using domain::git::SwitchReport;

// Switches the repository around `folder` to `branch`: plans again without a
// fetch, then checks out, tracks or creates the branch (from origin/`base` when
// it exists nowhere) and fast-forwards it. Never fails: every failure is a report.
SwitchReport perform_branch_switch(const std::filesystem::path& folder, const std::string& branch,
                                   const std::optional<std::string>& base);

enum class CheckedOut { Yes, No };

// The end of a switch to a branch that is now checked out: fast-forwards it
// when that is all it lacks.
SwitchReport finish_switch(const std::filesystem::path& workdir, const std::string& branch,
                           CheckedOut checked_out, bool fast_forward, bool diverged);

}  // namespace quelto_app_lib::infrastructure::git
