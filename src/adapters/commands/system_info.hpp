/*
 * Declares the handler that describes the host system and the app.
 */
#pragma once

#include "adapters/commands/command_call.hpp"

namespace quelto_app_lib::adapters::commands {

CommandResult system_info(CommandCall& call);

}  // namespace quelto_app_lib::adapters::commands
