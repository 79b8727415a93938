#include "infrastructure/runs.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "domain/port_command.hpp"
#include "domain/text/utf8.hpp"
#include "infrastructure/process/process_group.hpp"
#include "infrastructure/process/process_tree.hpp"

namespace quelto_app_lib::infrastructure::runs {
namespace {

namespace port_command = domain::port_command;

// Chooses and books the session's port; the book stays locked across the
// probes so that two sessions never get the same probed port.
ports::PortEntry book_port(ports::PortBook& book, const RunRequest& request, const std::string& command) {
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
        .command = port != request.preferred ? port_command::apply_port(command, port, request.project_kind)
                                             : command,
    };
    entries[request.session_id] = entry;
    return entry;
  });
}

enum class Answer { Started, NotRun, Unfinished, Ended, Late };

// The shell's answer to the command line just typed. `before` is the view
// from before it was typed, and `lines` the line ends it holds: a
// continuation prompt after the last of them means the shell waits for more.
Answer await_answer(pty_manager::ShellActivity& activity, const pty_manager::ShellActivity::View& before,
                    std::uint64_t lines) {
  // Typed before the shell's first prompt (a shell slow to start), the line
  // is read at that prompt: the prompt's own finish answers nothing.
  const std::uint64_t finished =
      before.finished + (before.phase == pty_manager::ShellActivity::Phase::Starting ? 1 : 0);
  const auto view = activity.wait(kAnswerLimit, [&](const auto& v) {
    return v.ended || v.started > before.started || v.finished > finished ||
           v.continued >= before.continued + lines;
  });
  if (view.started > before.started) return Answer::Started;
  if (view.finished > finished) return Answer::NotRun;
  if (view.continued >= before.continued + lines) return Answer::Unfinished;
  if (view.ended) return Answer::Ended;
  return Answer::Late;
}

// Drops the unfinished line the shell waits to have completed. zsh lets an
// interrupt pass that comes while it is still drawing its continuation
// prompt, so it is sent again until the shell's new prompt comes, but only
// while its editor holds the terminal: typed into the prompt hooks that
// follow an interrupt that did its work, it would cut them short, the
// shell's report with them.
void cancel_line(pty_manager::PtyState& pty, const pty_manager::PtySession& shell, const std::string& id) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kAgain{250};
  constexpr std::chrono::milliseconds kCheck{20};
  auto& activity = *shell.activity;
  const auto finished = activity.view().finished;
  const auto deadline = Clock::now() + pty_manager::kSettleLimit;
  std::optional<Clock::time_point> typed;
  // Once the editor has let the terminal go after an interrupt, the shell
  // took it: its report may still be on its way, and another interrupt
  // would bring a second one that a later line would take for its answer.
  bool taken = false;
  for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
    const bool editing =
        process::foreground_or_shell(shell.master.foreground_group(), shell.shell_pid) == shell.shell_pid &&
        shell.master.line_editing();
    if (typed && !editing) taken = true;
    if (editing && !taken && (!typed || now - *typed >= kAgain)) {
      if (!pty.write_to(id, shell, kCtrlC)) return;
      typed = now;
    }
    const auto view = activity.wait(kCheck, [&](const auto& v) { return v.ended || v.finished > finished; });
    if (view.ended || view.finished > finished) return;
  }
}

}  // namespace

std::expected<ports::PortEntry, std::string> launch_project(platform::AppHandle& app,
                                                            pty_manager::PtyState& pty, ports::PortBook& book,
                                                            running::RunningSessions& running,
                                                            const RunRequest& request) {
  const std::string command(domain::text::trim_white_space(request.command));
  // Typed, an empty line would run nothing and leave a port booked for it.
  if (command.empty()) return std::unexpected(std::string(kNoCommand));
  const auto& id = request.session_id;
  const auto forget = [&] {
    ports::release_port(book, id);
    running::clear_running(running, id);
  };

  // A shell that ends under the start (Ctrl-D or `exit` typed just before,
  // a shell killed) is replaced, whether the start finds it gone as it opens
  // it, as it types, or by its answer.
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    const bool last = attempt == kAttempts;
    // The shell first. A refused one leaves the records of the session, and
    // of a run that may go on in it, as they are; when no shell is left for
    // the session, nothing of its records can still run.
    auto session =
        pty_manager::open_session(app, pty, running, id, request.path, pty_manager::SessionUse::Run);
    if (!session && session.error() == pty_manager::kShellEnded && !last) continue;
    if (!session) {
      if (!pty.contains(id)) forget();
      return std::unexpected(session.error());
    }
    // A shell opened just before is still starting: typed now, the command
    // would be echoed twice, once before the prompt.
    const auto& shell = **session;
    auto& activity = *shell.activity;
    activity.wait_first_prompt(pty_manager::kFirstPromptLimit, [&] { return shell.master.line_editing(); });

    // Recorded before the command is typed, so that the marks it brings find
    // the run.
    running.start_run(id);
    ports::PortEntry entry;
    if (port_command::is_dev_command(command)) {
      entry = book_port(book, request, command);
    } else {
      entry = ports::PortEntry{.project_id = id,
                               .project_name = request.project_name,
                               .port = request.preferred,
                               .preferred = request.preferred,
                               .moved = false,
                               .listening = false,
                               .command = command};
    }

    const auto before = activity.view();
    // What the shell runs until now is not the line's.
    activity.line_typed(process::children_of(shell.shell_pid));
    const std::string line = entry.command + "\r";
    auto typed = pty.write_to(id, shell, kCtrlU);
    if (typed) typed = pty.write_to(id, shell, line);
    if (!typed) {
      forget();
      // A write into a terminal whose shell has just gone fails before its
      // reader tells.
      const auto ended = [](const auto& v) { return v.ended; };
      if (!last && activity.wait(pty_manager::kCloseLimit, ended).ended) continue;
      return std::unexpected(typed.error());
    }
    const auto lines = static_cast<std::uint64_t>(std::count(line.begin(), line.end(), '\r') +
                                                  std::count(line.begin(), line.end(), '\n'));
    switch (await_answer(activity, before, lines)) {
      case Answer::Started:
      case Answer::Late:
        running.launched(id);
        return entry;
      case Answer::NotRun:
        forget();
        return std::unexpected(std::string(kCommandNotRun));
      case Answer::Unfinished:
        // The shell would take whatever comes next as the rest of it. The
        // interrupt that drops the line is sent once its editor waits, and
        // its new prompt awaited.
        forget();
        cancel_line(pty, shell, id);
        return std::unexpected(std::string(kCommandUnfinished));
      case Answer::Ended:
        forget();
        if (last) return std::unexpected(std::string(pty_manager::kShellEnded));
        break;
    }
  }
}

std::expected<void, std::string> stop_session(pty_manager::PtyState& pty, ports::PortBook& book,
                                              running::RunningSessions& running, const std::string& id) {
  // Without a recorded run, whatever runs in the terminal is the user's own:
  // it is not interrupted.
  const auto session = pty.find(id);
  if (!running.phase(id) || !session) {
    ports::release_port(book, id);
    running::clear_running(running, id);
    return {};
  }
  running.stop(id);
  // The session's reader signals what runs: it also sees through a program
  // that takes the terminal only later, or lives on after the shell's end
  // mark.
  session->activity->stop_requested();
  return {};
}

}  // namespace quelto_app_lib::infrastructure::runs
