/*
 * Handlers for a project's env files. Each reads "path" and "projectType", parses the type, then
 * lists, saves or deletes through the env_files layer. Infrastructure errors are EnvError values
 * that env_error_text turns into text. A save or delete replies with the changed file's JSON
 * through reply_env_file.
 */
#include "adapters/commands/env_files.hpp"

#include "domain/env_text/env_file.hpp"
#include "domain/env_text/project_type.hpp"
#include "infrastructure/env_files/env_files.hpp"

namespace quelto_app_lib::adapters::commands {
namespace {

namespace env_text = domain::env_text;
namespace env_files = infrastructure::env_files;

CommandResult reply_env_file(std::expected<env_text::EnvFile, env_text::EnvError> file) {
  if (!file) return std::unexpected(env_text::env_error_text(file.error()));
  return env_text::write_env_file_json(*file);
}

}  // namespace

CommandResult list_project_env(CommandCall& call) {
  QUELTO_TRY(path, call.text("path"));
  QUELTO_TRY(project_type, call.text("projectType"));
  // The type is parsed only after the text reads, so a missing key is reported ahead of an unknown
  // project type.
  QUELTO_TRY(kind, env_text::parse_project_type(project_type));
  auto files = env_files::list_env_files(path, kind);
  if (!files) return std::unexpected(env_text::env_error_text(files.error()));
  // When there are no env files, the reply is an empty array, not null.
  Json out = Json::array();
  for (const auto& file : *files) out.push_back(env_text::write_env_file_json(file));
  return out;
}

CommandResult save_project_env(CommandCall& call) {
  QUELTO_TRY(path, call.text("path"));
  QUELTO_TRY(project_type, call.text("projectType"));
  QUELTO_TRY(file, call.text("file"));
  QUELTO_TRY(key, call.text("key"));
  QUELTO_TRY(value, call.text("value"));
  // Every string argument is read before the type is parsed, so missing keys are reported first.
  QUELTO_TRY(kind, env_text::parse_project_type(project_type));
  return reply_env_file(env_files::save_env_variable(path, kind, file, key, value));
}

CommandResult delete_project_env(CommandCall& call) {
  QUELTO_TRY(path, call.text("path"));
  QUELTO_TRY(project_type, call.text("projectType"));
  QUELTO_TRY(file, call.text("file"));
  QUELTO_TRY(key, call.text("key"));
  QUELTO_TRY(kind, env_text::parse_project_type(project_type));
  return reply_env_file(env_files::delete_env_variable(path, kind, file, key));
}

}  // namespace quelto_app_lib::adapters::commands
