/*
 * Declares the document handlers. Each takes a CommandCall and returns its JSON reply or an error
 * text.
 */
#pragma once

#include "adapters/commands/command_call.hpp"

namespace quelto_app_lib::adapters::commands {

CommandResult read_project_doc(CommandCall& call);
CommandResult render_markdown(CommandCall& call);
CommandResult open_doc_window(CommandCall& call);
CommandResult open_storybook(CommandCall& call);
CommandResult open_in_editor(CommandCall& call);

}  // namespace quelto_app_lib::adapters::commands
