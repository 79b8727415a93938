/*
 * Declares the terminal and run handlers: shell sessions with their input and size, project start
 * and stop, and the port and run lists.
 */
#pragma once

#include "adapters/commands/command_call.hpp"

namespace quelto_app_lib::adapters::commands {

CommandResult open_shell(CommandCall& call);
CommandResult write_to_pty(CommandCall& call);
CommandResult resize_pty(CommandCall& call);
CommandResult start_project(CommandCall& call);
CommandResult stop_project(CommandCall& call);
CommandResult list_ports(CommandCall& call);
CommandResult list_runs(CommandCall& call);

}  // namespace quelto_app_lib::adapters::commands
