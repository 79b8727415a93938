#pragma once

#include <expected>
#include <string>

#include "adapters/commands/command_call.hpp"
#include "domain/scan_result.hpp"

namespace quelto_app_lib::adapters::commands {

CommandResult inspect_project(CommandCall& call);
CommandResult scan_folder(CommandCall& call);
CommandResult import_code_workspace(CommandCall& call);

// The reply of a scan or an import: the result's JSON object, or its error text.
CommandResult reply_scan_result(std::expected<domain::ScanResult, std::string> result);

}  // namespace quelto_app_lib::adapters::commands
