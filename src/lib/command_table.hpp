#pragma once

#include <span>
#include <string_view>

#include "adapters/commands/command_call.hpp"
#include "base/json.hpp"
#include "platform/app_handle.hpp"
#include "platform/responder.hpp"

namespace quelto_app_lib {

enum class CommandMode { Sync, Async };

using CommandHandler = platform::CommandResult (*)(adapters::commands::CommandCall&);

struct CommandSpec {
  std::string_view name;
  CommandMode mode;
  CommandHandler handler;
};

// Every named command of the back end.
std::span<const CommandSpec> command_table();

// The one handler of named commands. Returns false, leaving the responder
// unanswered, when the name is not a command: the shell then answers
// "Command {} not found". Synchronous commands are answered before it returns;
// asynchronous ones later, from the task pool.
bool dispatch_command(platform::AppHandle& app, std::string_view name, Json args,
                      platform::Responder& responder, bool bytes_payload = false);

// Dispatches against a given table; dispatch_command uses the real one.
bool dispatch_with(std::span<const CommandSpec> table, platform::AppHandle& app, std::string_view name,
                   Json args, platform::Responder& responder, bool bytes_payload);

// The shell's answer to a name that no handler took.
std::string command_not_found(std::string_view name);

}  // namespace quelto_app_lib
