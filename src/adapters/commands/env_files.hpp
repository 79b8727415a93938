/*
 * Declares the handlers that list a project's env files and save or delete one variable.
 */
#pragma once

#include "adapters/commands/command_call.hpp"

namespace quelto_app_lib::adapters::commands {

CommandResult list_project_env(CommandCall& call);
CommandResult save_project_env(CommandCall& call);
CommandResult delete_project_env(CommandCall& call);

}  // namespace quelto_app_lib::adapters::commands
