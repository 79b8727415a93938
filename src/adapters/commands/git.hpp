#pragma once

#include "adapters/commands/command_call.hpp"

namespace quelto_app_lib::adapters::commands {

CommandResult read_project_git(CommandCall& call);
// Asynchronous: these run on the task pool.
CommandResult list_git_branches(CommandCall& call);
CommandResult plan_branch_switch(CommandCall& call);
CommandResult switch_branch(CommandCall& call);

}  // namespace quelto_app_lib::adapters::commands
