#include "infrastructure/runs.hpp"

#include <vector>

#include "domain/port_command.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::infrastructure::runs {
namespace {

namespace port_command = domain::port_command;

// Chooses and books the session's port; the book stays locked across the
// probes so that two sessions never get the same probed port.
ports::PortEntry book_port(ports::PortBook& book, const RunRequest& request,
                           const std::string& command) {
  return book.with_entries([&](auto& entries) {
    entries.erase(request.session_id);
    std::vector<std::uint16_t> booked;
    booked.reserve(entries.size());
    for (const auto& [id, entry] : entries) booked.push_back(entry.port);
    const auto port = ports::choose_port(request.preferred, booked);
    ports::PortEntry entry{
        .project_id = request.session_id,
        .project_name = request.project_name,
        .port = port,
        .preferred = request.preferred,
        .moved = port != request.preferred,
        .listening = false,
        .command = port != request.preferred
                       ? port_command::apply_port(command, port, request.project_kind)
                       : command,
    };
    entries[request.session_id] = entry;
    return entry;
  });
}

}  // namespace

std::expected<ports::PortEntry, std::string> launch_project(platform::AppHandle& app,
                                                            pty_manager::PtyState& pty,
                                                            ports::PortBook& book,
                                                            running::RunningSessions& running,
                                                            const RunRequest& request) {
  // The shell first. A refused one leaves the records of the session, and of
  // a run that may go on in it, as they are; when no shell is left for the
  // session, nothing of its records can still run.
  auto session = pty_manager::open_session(app, pty, running, request.session_id, request.path,
                                           pty_manager::SessionUse::Run);
  if (!session) {
    if (!pty.contains(request.session_id)) {
      ports::release_port(book, request.session_id);
      running::clear_running(running, request.session_id);
    }
    return std::unexpected(session.error());
  }

  // A shell opened just before is still starting: typed now, the command
  // would be echoed twice, once before the prompt.
  const auto& shell = **session;
  shell.activity->wait_first_prompt(pty_manager::kSettleLimit,
                                    [&] { return shell.master.line_editing(); });

  // Recorded before the command is typed, so the shell's next prompt mark
  // finds a run whose command has not started.
  running.start_run(request.session_id);
  const std::string command(domain::text::trim_white_space(request.command));

  ports::PortEntry entry;
  if (port_command::is_dev_command(command)) {
    entry = book_port(book, request, command);
  } else {
    entry = ports::PortEntry{.project_id = request.session_id,
                             .project_name = request.project_name,
                             .port = request.preferred,
                             .preferred = request.preferred,
                             .moved = false,
                             .listening = false,
                             .command = command};
  }

  auto typed = pty.write_to(request.session_id, **session, kCtrlU);
  if (typed) typed = pty.write_to(request.session_id, **session, entry.command + "\r");
  if (!typed) {
    ports::release_port(book, request.session_id);
    running::clear_running(running, request.session_id);
    return std::unexpected(typed.error());
  }
  return entry;
}

std::expected<void, std::string> stop_session(pty_manager::PtyState& pty, ports::PortBook& book,
                                              running::RunningSessions& running,
                                              const std::string& id) {
  // Without a recorded run, whatever runs in the terminal is the user's own:
  // it is not interrupted.
  if (running.flag(id)) {
    if (auto written = pty_manager::write_to_session(pty, id, kCtrlC); !written) return written;
  }
  ports::release_port(book, id);
  running::clear_running(running, id);
  return {};
}

}  // namespace quelto_app_lib::infrastructure::runs
