#pragma once

#include <string_view>

#include "base/json.hpp"
#include "domain/git/branch_list.hpp"
#include "domain/git/git_status.hpp"
#include "domain/git/switch_plan.hpp"
#include "domain/git/switch_report.hpp"

namespace quelto_app_lib::adapters::commands {

// Adds `key` with the status object {"dirty", "ahead", "behind"} to `object`.
void write_git_status_json(Json& object, std::string_view key, const domain::git::GitStatus& status);

// Adds "reason" with the reason's word to `object`.
void write_block_reason(Json& object, domain::git::BlockReason reason);

// The JSON forms of the git records, members in their documented order.
Json project_git_json(const domain::git::ProjectGit& git);
Json branch_list_json(const domain::git::BranchList& list);
Json branch_plan_json(const domain::git::BranchPlan& plan);
Json switch_plan_json(const domain::git::SwitchPlan& plan);
Json switch_report_json(const domain::git::SwitchReport& report);

}  // namespace quelto_app_lib::adapters::commands
