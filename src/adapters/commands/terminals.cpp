/*
 * Handlers for terminals and project runs, which share three registered states: PtyState, PortBook
 * and RunningSessions. Each handler first fetches the states it needs with CommandCall::state, so
 * a state that is not registered is rejected before any argument is read. It then reads its
 * arguments and calls pty_manager, runs or ports. Handlers with nothing to return reply null on
 * success.
 */
#include "adapters/commands/terminals.hpp"

#include "infrastructure/ports.hpp"
#include "infrastructure/pty_manager.hpp"
#include "infrastructure/running.hpp"
#include "infrastructure/runs.hpp"

namespace quelto_app_lib::adapters::commands {
namespace {

using infrastructure::ports::PortBook;
using infrastructure::pty_manager::PtyState;
using infrastructure::running::RunningSessions;
namespace pty_manager = infrastructure::pty_manager;

// Turns a void result into either a null reply or its error text.
CommandResult null_or_error(const std::expected<void, std::string>& done) {
  if (!done) return std::unexpected(done.error());
  return Json(nullptr);
}

}  // namespace

CommandResult open_shell(CommandCall& call) {
  // States are fetched before the arguments, so a missing state is the error reported even when
  // arguments are also wrong.
  QUELTO_TRY(pty, call.state<PtyState>("ptyState"));
  QUELTO_TRY(running, call.state<RunningSessions>("running"));
  QUELTO_TRY(id, call.text("projectId"));
  QUELTO_TRY(path, call.text("path"));
  const auto session =
      pty_manager::open_session(call.app(), *pty, *running, id, path, pty_manager::SessionUse::Shell);
  if (!session) return std::unexpected(session.error());
  return Json(nullptr);
}

CommandResult write_to_pty(CommandCall& call) {
  QUELTO_TRY(pty, call.state<PtyState>("ptyState"));
  QUELTO_TRY(id, call.text("projectId"));
  QUELTO_TRY(data, call.text("data"));
  return null_or_error(pty_manager::write_to_session(*pty, id, data));
}

CommandResult resize_pty(CommandCall& call) {
  QUELTO_TRY(pty, call.state<PtyState>("ptyState"));
  QUELTO_TRY(id, call.text("projectId"));
  // Both sizes must fit in u16. For example, cols 80 and rows 24 pass, while -1 is an invalid
  // value.
  QUELTO_TRY(cols, call.u16("cols"));
  QUELTO_TRY(rows, call.u16("rows"));
  return null_or_error(pty_manager::resize_session(*pty, id, cols, rows));
}

CommandResult start_project(CommandCall& call) {
  QUELTO_TRY(pty, call.state<PtyState>("ptyState"));
  QUELTO_TRY(book, call.state<PortBook>("ports"));
  QUELTO_TRY(running, call.state<RunningSessions>("running"));
  // The request is filled only after every argument has been read, so a rejection never reaches
  // launch_project.
  infrastructure::runs::RunRequest request;
  QUELTO_TRY(id, call.text("projectId"));
  QUELTO_TRY(name, call.text("projectName"));
  QUELTO_TRY(kind, call.text("projectType"));
  QUELTO_TRY(command, call.text("command"));
  QUELTO_TRY(path, call.text("path"));
  QUELTO_TRY(preferred, call.u16("preferred"));
  request.session_id = std::move(id);
  request.project_name = std::move(name);
  request.project_kind = std::move(kind);
  request.command = std::move(command);
  request.path = std::move(path);
  request.preferred = preferred;
  // On success, the reply is the port entry that launch_project returns, written by
  // write_port_entry_json.
  const auto entry = infrastructure::runs::launch_project(call.app(), *pty, *book, *running, request);
  if (!entry) return std::unexpected(entry.error());
  return infrastructure::ports::write_port_entry_json(*entry);
}

CommandResult stop_project(CommandCall& call) {
  QUELTO_TRY(pty, call.state<PtyState>("ptyState"));
  QUELTO_TRY(book, call.state<PortBook>("ports"));
  QUELTO_TRY(running, call.state<RunningSessions>("running"));
  QUELTO_TRY(id, call.text("projectId"));
  // stop_session takes all three states along with the project id.
  return null_or_error(infrastructure::runs::stop_session(*pty, *book, *running, id));
}

CommandResult list_ports(CommandCall& call) {
  QUELTO_TRY(book, call.state<PortBook>("ports"));
  Json out = Json::array();
  // Each entry from list_ports becomes one JSON object; an empty book gives an empty array.
  for (const auto& entry : infrastructure::ports::list_ports(*book)) {
    out.push_back(infrastructure::ports::write_port_entry_json(entry));
  }
  return out;
}

// The runs still going, so that a page loaded again finds them.
CommandResult list_runs(CommandCall& call) {
  // Each running id becomes {"project_id": id}, and no runs gives an empty array.
  QUELTO_TRY(running, call.state<RunningSessions>("running"));
  Json out = Json::array();
  for (const auto& id : running->ids()) out.push_back(Json{{"project_id", id}});
  return out;
}

}  // namespace quelto_app_lib::adapters::commands
