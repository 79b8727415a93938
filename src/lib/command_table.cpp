/*
 * Maps command names to handlers and runs them. A fixed table pairs each name with a Sync or Async
 * mode and a function pointer. dispatch_with finds the spec by name. It then either runs the
 * handler at once and answers the responder, or moves the call and the responder into shared
 * objects and spawns a task that answers later. run_handler turns any std::exception escaping a
 * handler into a fatal stop.
 */
#include "lib/command_table.hpp"

#include <fmt/format.h>

#include <exception>

#include "adapters/commands/catalogue.hpp"
#include "adapters/commands/docs.hpp"
#include "adapters/commands/env_files.hpp"
#include "adapters/commands/git.hpp"
#include "adapters/commands/system_info.hpp"
#include "adapters/commands/terminals.hpp"
#include "base/fatal.hpp"
#include "platform/task_pool.hpp"

namespace quelto_app_lib {
namespace {

namespace cmd = adapters::commands;

// Lookup scans the whole table and keeps the last match, so with a duplicate name the later entry
// would win.
constexpr CommandSpec kCommands[] = {
    {"system_info", CommandMode::Sync, &cmd::system_info},
    {"scan_folder", CommandMode::Sync, &cmd::scan_folder},
    {"inspect_project", CommandMode::Sync, &cmd::inspect_project},
    {"import_code_workspace", CommandMode::Sync, &cmd::import_code_workspace},
    {"read_project_git", CommandMode::Sync, &cmd::read_project_git},
    {"list_git_branches", CommandMode::Async, &cmd::list_git_branches},
    {"plan_branch_switch", CommandMode::Async, &cmd::plan_branch_switch},
    {"switch_branch", CommandMode::Async, &cmd::switch_branch},
    {"list_project_env", CommandMode::Sync, &cmd::list_project_env},
    {"save_project_env", CommandMode::Sync, &cmd::save_project_env},
    {"delete_project_env", CommandMode::Sync, &cmd::delete_project_env},
    {"read_project_doc", CommandMode::Sync, &cmd::read_project_doc},
    // Off the main loop: a long document takes a while even here.
    {"render_markdown", CommandMode::Async, &cmd::render_markdown},
    {"open_doc_window", CommandMode::Sync, &cmd::open_doc_window},
    {"open_storybook", CommandMode::Async, &cmd::open_storybook},
    {"open_in_editor", CommandMode::Async, &cmd::open_in_editor},
    {"open_shell", CommandMode::Sync, &cmd::open_shell},
    {"write_to_pty", CommandMode::Sync, &cmd::write_to_pty},
    {"resize_pty", CommandMode::Sync, &cmd::resize_pty},
    {"start_project", CommandMode::Sync, &cmd::start_project},
    {"stop_project", CommandMode::Sync, &cmd::stop_project},
    {"list_ports", CommandMode::Sync, &cmd::list_ports},
    {"list_runs", CommandMode::Sync, &cmd::list_runs},
};

platform::CommandResult run_handler(const CommandSpec& spec, cmd::CommandCall& call) {
  // A handler reports its failures as values; an exception is a broken
  // invariant and must not unwind into the toolkit's callbacks.
  try {
    return spec.handler(call);
  } catch (const std::exception& e) {
    // Only std::exception is caught; the message names the command so the stop can be traced to
    // it.
    fatal(fmt::format("command {} failed unexpectedly: {}", spec.name, e.what()));
  }
}

}  // namespace

// The span views the constexpr array, which has static storage, so callers may keep it.
std::span<const CommandSpec> command_table() { return kCommands; }

std::string command_not_found(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

bool dispatch_command(platform::AppHandle& app, std::string_view name, Json args,
                      platform::Responder& responder, bool bytes_payload) {
  return dispatch_with(kCommands, app, name, std::move(args), responder, bytes_payload);
}

bool dispatch_with(std::span<const CommandSpec> table, platform::AppHandle& app, std::string_view name,
                   Json args, platform::Responder& responder, bool bytes_payload) {
  const CommandSpec* spec = nullptr;
  // No break: every entry is compared. An unknown name leaves spec null.
  for (const auto& candidate : table) {
    if (candidate.name == name) spec = &candidate;
  }
  // Returning false leaves the responder untouched, so the caller can send its own not-found
  // answer.
  if (!spec) return false;

  if (spec->mode == CommandMode::Sync) {
    // The call lives on this stack frame only; the sync path answers before returning, so nothing
    // outlives it.
    cmd::CommandCall call(std::string(name), std::move(args), app, bytes_payload);
    responder.answer(run_handler(*spec, call));
    return true;
  }
  // The task owns the call and its responder; it reads the arguments itself.
  auto task_call = std::make_shared<cmd::CommandCall>(std::string(name), std::move(args), app,
                                                      bytes_payload);
  // The responder is moved out of the caller's reference into shared ownership so the task can
  // answer after dispatch returns; the caller's object is left moved-from.
  auto task_responder = std::make_shared<platform::Responder>(std::move(responder));
  // The captured shared pointers keep the call and the responder alive until the task ends; spec
  // points into `table`, which must outlive the task (kCommands is static).
  auto queued = app.tasks().spawn([spec, task_call, task_responder] {
    task_responder->answer(run_handler(*spec, *task_call));
  });
  // If the pool refuses the task, its error is answered at once. A found command therefore gets an
  // answer whether or not it was queued, and true is still returned.
  if (!queued) task_responder->answer(std::unexpected(queued.error()));
  return true;
}

}  // namespace quelto_app_lib
