/*
 * Command handlers for finding projects. Each one reads its "path" argument with
 * CommandCall::text, passes it to the catalogue layer and turns the result into a JSON reply or an
 * error text. inspect_project checks a single folder. scan_folder and import_code_workspace share
 * reply_scan_result, which passes a scan's error text through unchanged.
 */
#include "adapters/commands/catalogue.hpp"

#include "infrastructure/catalogue/folder_entries.hpp"
#include "infrastructure/catalogue/folder_scan.hpp"
#include "infrastructure/catalogue/project_detection.hpp"
#include "infrastructure/catalogue/workspace_import.hpp"

namespace quelto_app_lib::adapters::commands {

namespace catalogue = infrastructure::catalogue;

// The path must be a directory before detect_project runs, so a file path gets the "Choose a
// project folder" text rather than the "not a recognized project" one.
CommandResult inspect_project(CommandCall& call) {
  QUELTO_TRY(path, call.text("path"));
  if (catalogue::entry_kind(path) != catalogue::EntryKind::Directory) {
    return std::unexpected(std::string("Choose a project folder"));
  }
  const auto project = catalogue::detect_project(path);
  if (!project) return std::unexpected(std::string("This folder is not a recognized project"));
  return domain::write_project_json(*project);
}

CommandResult reply_scan_result(std::expected<domain::ScanResult, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return domain::write_scan_result_json(*result);
}

CommandResult scan_folder(CommandCall& call) {
  QUELTO_TRY(path, call.text("path"));
  return reply_scan_result(catalogue::scan_projects(path));
}

CommandResult import_code_workspace(CommandCall& call) {
  QUELTO_TRY(path, call.text("path"));
  return reply_scan_result(catalogue::import_workspace_file(path));
}

}  // namespace quelto_app_lib::adapters::commands
