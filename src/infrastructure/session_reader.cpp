#include "infrastructure/session_reader.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <variant>

#include "base/json.hpp"
#include "domain/terminal_output.hpp"
#include "infrastructure/line_processes.hpp"
#include "infrastructure/ports.hpp"
#include "infrastructure/process/process_group.hpp"
#include "infrastructure/process/process_tree.hpp"
#include "infrastructure/pty_manager.hpp"
#include "infrastructure/running.hpp"
#include "infrastructure/shell_activity.hpp"
#include "infrastructure/terminal/output_event.hpp"
#include "infrastructure/terminal/pseudo_terminal.hpp"
#include "platform/app_handle.hpp"
#include "platform/state_registry.hpp"

namespace quelto_app_lib::infrastructure::pty_manager {
namespace {

namespace marks = domain::shell_marks;

constexpr std::size_t kReadSize = 1024;
// After the shell has ended, output still on its way is read until the
// terminal stays quiet this long, or this much came (a program left behind
// may go on writing).
constexpr int kDrainQuietMs = 100;
constexpr std::size_t kDrainLimit = std::size_t{1} << 20;

constexpr unsigned kEndCheckReads = 64;

// A stopped run is watched this often. A group that holds the terminal
// kStopTerminate after the stop is terminated, and killed at kStopKill.
constexpr std::chrono::milliseconds kStopCheck{20};
// A shell interrupted by a stop that waits at its editor this long, with
// nothing to read either way, lost its end report to the interrupt.
constexpr std::chrono::milliseconds kStopAtPrompt{200};
// The code a shell reports for a line ended by an interrupt.
constexpr std::int32_t kInterruptedCode = 130;

enum class ReadResult { Data, Again, End };

bool has_ended(const process::ChildWatch& shell) {
  pollfd pfd{shell.fd(), POLLIN, 0};
  return ::poll(&pfd, 1, 0) == 1;
}

// How sure a group must be to have started before the shell reported the
// line's end: a prompt hook that the shell runs right after the report
// takes the terminal too. The system keeps start times to the clock tick.
enum class Before { Surely, Maybe };

// Whether the group's leader started before `at_us`; `unknown` when the
// leader is gone or the report gave no time.
bool led_from_before(pid_t group, std::optional<std::int64_t> at_us, Before how, bool unknown) {
  const auto leader = process::read_process(group);
  if (!leader || leader->ended() || !at_us) return unknown;
  const auto window = process::start_window(leader->start);
  return how == Before::Surely ? window.latest_us <= *at_us : window.earliest_us <= *at_us;
}

class SessionReader {
 public:
  SessionReader(platform::AppHandle& app, process::Fd reader, std::string id, pid_t shell_pid,
                std::shared_ptr<ShellActivity> activity)
      : m_app(app),
        m_reader(std::move(reader)),
        m_id(std::move(id)),
        m_shell_pid(shell_pid),
        m_aid(std::to_string(shell_pid)),
        m_activity(std::move(activity)),
        m_running(app.states().get<running::RunningSessions>()),
        m_ports(app.states().get<ports::PortBook>()),
        m_shell_image(process::program_image(shell_pid)) {}

  // Reads until the shell ends or the stream does. Output is read as long as
  // there is some; a read that finds none waits for more or for the shell's
  // end. A flood is checked for the shell's end now and then, since a
  // program left behind may keep the terminal busy after the shell is gone.
  void run(const process::ChildWatch& shell) {
    unsigned reads = 0;
    for (;;) {
      const auto result = read_once();
      if (result == ReadResult::End) return;
      if (result == ReadResult::Data) {
        if (++reads % kEndCheckReads != 0) continue;
        // A flood never waits in poll: stops and the end are looked at here.
        take_stop();
        watch_stop();
        check_held_finish();
        if (!has_ended(shell)) continue;
        m_activity->shell_ended();
        drain();
        return;
      }
      watch_stop();
      check_held_finish();
      std::array<pollfd, 3> fds{pollfd{m_reader.get(), POLLIN, 0}, pollfd{shell.fd(), POLLIN, 0},
                                pollfd{m_activity->wake_fd(), POLLIN, 0}};
      const int timeout = m_stop || m_held ? static_cast<int>(kStopCheck.count()) : -1;
      const int ready = ::poll(fds.data(), fds.size(), timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[2].revents != 0) take_stop();
      if (fds[0].revents != 0) continue;
      if (fds[1].revents != 0) {
        m_activity->shell_ended();
        drain();
        return;
      }
    }
  }

  // The shell has ended: its run ends, and the page learns that the
  // terminal has no shell any more, unless a newer shell already holds the id.
  // No event of this shell follows.
  void finish(int exit_code, PtyState* state, const std::weak_ptr<PtySession>& session) {
    const bool was_current = state && state->forget(m_id, session);
    // A run held for programs left behind ends with its own code.
    if (m_held) exit_code = m_held->exit_code;
    if (m_running && m_running->clear_ended(m_id)) end_run(exit_code);
    m_activity->reader_closed();
    if (was_current) {
      Json payload = Json::object();
      payload["project_id"] = m_id;
      m_app.emit("pty-exited", std::move(payload));
    }
  }

 private:
  ReadResult read_once() {
    const auto n = ::read(m_reader.get(), m_buffer.data(), m_buffer.size());
    if (n > 0) {
      forward(std::string_view(m_buffer.data(), static_cast<std::size_t>(n)));
      return ReadResult::Data;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return ReadResult::Again;
    // End of the stream, or EIO once no one holds the terminal any more.
    return ReadResult::End;
  }

  void drain() {
    std::size_t drained = 0;
    while (drained < kDrainLimit) {
      pollfd pfd{m_reader.get(), POLLIN, 0};
      const int ready = ::poll(&pfd, 1, kDrainQuietMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return;
      const auto result = read_once();
      if (result == ReadResult::End) return;
      if (result == ReadResult::Data) drained += kReadSize;
    }
  }

  // One read: its output in one event, then its marks in order.
  void forward(std::string_view bytes) {
    auto chunk = m_output.feed(bytes);
    if (!chunk.text.empty()) {
      terminal::write_output_payload(m_event, m_id, chunk.text);
      m_app.emit_json("pty-output", m_event);
    }
    for (const auto& mark : chunk.marks) {
      // Marks of a nested shell, or of any program that prints them, say
      // nothing about this shell.
      if (marks::mark_aid(mark) != m_aid) continue;
      if (std::holds_alternative<marks::CommandStarted>(mark)) {
        m_line_groups.clear();
        if (m_running) m_running->mark_command_started(m_id);
        m_activity->command_started();
      } else if (const auto* finished = std::get_if<marks::CommandFinished>(&mark)) {
        note_finish_foreground(*finished);
        command_finished(*finished);
      } else {
        m_activity->continuation_prompt();
      }
    }
    note_foreground();
  }

  // The groups of the command line that runs: those seen holding the
  // terminal since its start.
  void note_foreground() {
    const pid_t foreground = ::tcgetpgrp(m_reader.get());
    if (foreground > 0 && foreground != m_shell_pid) m_line_groups.insert(foreground);
  }

  // The group that holds the terminal as the shell reports the end: a
  // program of the line that goes on (bash may report an end when an
  // interrupt reached it just as it started the command), or one of the
  // shell's prompt hooks, which started after the report. A run that is
  // not being stopped ends with its command unless the group is surely the
  // line's; a stop rather ends what may be.
  void note_finish_foreground(const marks::CommandFinished& mark) {
    const pid_t foreground = ::tcgetpgrp(m_reader.get());
    if (foreground <= 0 || foreground == m_shell_pid) return;
    const bool stopping = m_running && m_running->phase(m_id) == running::RunPhase::Stopping;
    if (led_from_before(foreground, mark.checked_at_us, stopping ? Before::Maybe : Before::Surely,
                        stopping)) {
      m_line_groups.insert(foreground);
    }
  }

  void command_finished(const marks::CommandFinished& mark) {
    end_or_hold_run(mark.exit_code, mark.checked_at_us);
    InputCheck input{mark.checked_at_us, mark.input_waiting};
    // A mark that does not say is helped by what the terminal holds now.
    if (!mark.checked_at_us && !input.waiting) input.waiting = terminal::unread_input_of(m_reader.get()) > 0;
    m_activity->command_finished(mark.exit_code, input);
  }

  // A shell may report the end of a line while programs of it live on: zsh
  // does when the last of a pipeline ends first. The run, and its port, last
  // until they have ended too; a stopped run also until all that its line
  // started elsewhere has. A group seen only as the end was reported, or
  // one that took the terminal just before, may be a prompt hook's: the
  // report's time `at_us` tells.
  void end_or_hold_run(std::int32_t exit_code, std::optional<std::int64_t> at_us = {}) {
    if (!m_running || m_held) return;
    const auto phase = m_running->phase(m_id);
    if (phase == running::RunPhase::Running || phase == running::RunPhase::Stopping) {
      const auto how = phase == running::RunPhase::Stopping ? Before::Maybe : Before::Surely;
      std::erase_if(m_line_groups, [&](pid_t group) {
        return !process::group_alive(group) || !led_from_before(group, at_us, how, true);
      });
      const bool processes_left = phase == running::RunPhase::Stopping && m_stop && !m_stop->line.empty();
      if (!m_line_groups.empty() || processes_left) {
        m_held = HeldFinish{exit_code, std::exchange(m_line_groups, {})};
        return;
      }
    }
    finish_run(exit_code);
  }

  void check_held_finish() {
    if (!m_held) return;
    if (!m_running || !m_running->phase(m_id)) {
      m_held.reset();
      return;
    }
    std::erase_if(m_held->groups, [](pid_t group) { return !process::group_alive(group); });
    if (!m_held->groups.empty()) return;
    if (m_stop && !m_stop->line.empty()) return;
    const auto code = m_held->exit_code;
    m_held.reset();
    finish_run(code);
  }

  // A stop was asked for: the watch starts, with a look at everything the
  // line runs before any signal is sent.
  void take_stop() {
    if (!m_activity->take_stop()) return;
    if (!m_stop) {
      m_stop = Stop{std::chrono::steady_clock::now()};
      m_stop->line = LineProcesses(m_shell_pid, m_activity->children_before_line());
      m_stop->line.scan(ShellChildren::OfTheLine);
    }
    m_stop->checked = {};
  }

  // A stop ends the run's whole command line. The group that holds the
  // terminal is interrupted, and so is the shell that waits for it, so that
  // it drops the rest of the line however the group ends. While the shell
  // itself holds the terminal (it is just starting the program, or runs the
  // line itself) no group is signalled yet; each group that takes the
  // terminal later, and each that lives on after the shell's end mark, is
  // interrupted, then terminated and at last killed. The shell only gets an
  // interrupt typed, once, when it keeps the terminal long. A shell left at
  // its editor by an interrupt, with no end report, has ended the line.
  void watch_stop() {
    if (!m_stop) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_stop->checked < kStopCheck) return;
    m_stop->checked = now;
    if (!m_running || m_running->phase(m_id) != running::RunPhase::Stopping) {
      m_stop.reset();
      return;
    }
    const auto elapsed = now - m_stop->since;
    // Once the shell has reported the line's end, its new children are its
    // prompt hooks'.
    m_stop->line.scan(m_held ? ShellChildren::NotOfTheLine : ShellChildren::OfTheLine);
    const pid_t foreground = process::foreground_or_shell(::tcgetpgrp(m_reader.get()), m_shell_pid);
    if (m_held) {
      for (const pid_t group : m_held->groups) signal_group(group, elapsed, group == foreground);
    }
    signal_line_processes(now, foreground);
    if (foreground <= 0) return;
    if (foreground != m_shell_pid) {
      m_stop->shell_holds_since.reset();
      m_stop->at_prompt_since.reset();
      // After the line's end report, a program that takes the terminal
      // runs a prompt hook.
      if (m_held) return;
      m_line_groups.insert(foreground);
      signal_group(foreground, elapsed, true);
      return;
    }
    // A command of the shell's own (a loop, a function) for the run. A shell
    // that has just taken the terminal back from the line's last program is
    // running its prompt hooks: an interrupt then would cut them short, and
    // the end report with them, so the time counts from when it took it.
    if (!m_stop->shell_holds_since) m_stop->shell_holds_since = now;
    if (!m_held && now - *m_stop->shell_holds_since >= kStopTerminate && !m_stop->shell_interrupted) {
      m_stop->shell_interrupted = true;
      m_stop->shell_signalled = true;
      while (::write(m_reader.get(), "\x03", 1) < 0 && errno == EINTR) {
      }
      return;
    }
    // An interrupt that reaches the shell in its prompt hooks (a slow one of
    // the user's, its start-up's) cuts them short, our end report with them.
    // Its editor then waits with nothing of the line left: the line has ended.
    if (m_held || !m_stop->shell_signalled || !waits_at_editor()) {
      m_stop->at_prompt_since.reset();
      return;
    }
    if (!m_stop->at_prompt_since) m_stop->at_prompt_since = now;
    if (now - *m_stop->at_prompt_since < kStopAtPrompt) return;
    m_activity->line_dropped(kInterruptedCode);
    end_or_hold_run(kInterruptedCode);
  }

  // The shell's editor has the terminal, and all that was written either
  // way is read. The modes come first: once the editor has set them, what
  // the prompt hooks printed before is on its way.
  bool waits_at_editor() const {
    if (!terminal::line_editing_of(m_reader.get())) return false;
    pollfd pfd{m_reader.get(), POLLIN, 0};
    if (::poll(&pfd, 1, 0) != 0) return false;
    return terminal::unread_input_of(m_reader.get()) == 0;
  }

  // What the line started in groups or sessions of their own is left to the
  // line's own groups first: a launcher hands the interrupt on in its own
  // way. Once those have ended, the rest gets the same sequence, on a clock
  // of its own.
  void signal_line_processes(std::chrono::steady_clock::time_point now, pid_t foreground) {
    auto& stop = *m_stop;
    if (stop.line.empty()) return;
    if (!stop.rest_since) {
      const auto alive = [](pid_t group) { return process::group_alive(group); };
      const bool groups_left =
          m_held ? std::ranges::any_of(m_held->groups, alive)
                 : (foreground > 0 && foreground != m_shell_pid) || std::ranges::any_of(m_line_groups, alive);
      if (groups_left) return;
      stop.rest_since = now;
      stop.line.signal_all(SIGINT);
      return;
    }
    const auto elapsed = now - *stop.rest_since;
    if (elapsed >= kStopKill) {
      stop.line.signal_all(SIGKILL);
    } else if (elapsed >= kStopTerminate && !stop.rest_terminated) {
      stop.rest_terminated = true;
      stop.line.signal_all(SIGTERM);
    }
  }

  // An interrupt that reaches a child the shell has forked but that runs no
  // program of its own yet may be lost in the shell's own handler: the group
  // is interrupted again once its leader runs its program.
  void signal_group(pid_t group, std::chrono::steady_clock::duration elapsed, bool holds_terminal) {
    auto& signalled = m_stop->groups[group];
    const auto is_copy = [&] { return m_shell_image && process::program_image(group) == m_shell_image; };
    if (!signalled.interrupted || (signalled.interrupted_copy && !is_copy())) {
      const bool copy = is_copy();
      // The shell waits for the group: interrupted too, it runs nothing more
      // of the line. It is interrupted first, while the group still holds
      // the terminal, so that the interrupt never finds it back at its
      // prompt, where it would drop what is typed next. The terminal is
      // looked at again right before: the group may have ended since, and
      // the shell be running its prompt hooks, which an interrupt cuts short.
      if (holds_terminal && ::tcgetpgrp(m_reader.get()) == group) {
        ::kill(m_shell_pid, SIGINT);
        m_stop->shell_signalled = true;
      }
      ::kill(-group, SIGINT);
      signalled.interrupted = true;
      signalled.interrupted_copy = copy;
      return;
    }
    if (elapsed >= kStopKill) {
      ::kill(-group, SIGKILL);
    } else if (elapsed >= kStopTerminate && !signalled.terminated) {
      signalled.terminated = true;
      ::kill(-group, SIGTERM);
    } else {
      return;
    }
    // A stopped group takes its signal once it goes on.
    if (!holds_terminal) ::kill(-group, SIGCONT);
  }

  // The shell reported the end of the run's line. Its port goes before its
  // entry: a start waiting for the terminal goes on once the entry has gone,
  // and books the port anew.
  void finish_run(std::int32_t exit_code) {
    if (!m_running->finishes(m_id)) return;
    if (m_ports) ports::release_port(*m_ports, m_id);
    if (m_running->finish_command(m_id)) emit_exit(exit_code);
  }

  // The run's entry is already gone; its port goes next. A start waits for
  // the reader to be done with an ended shell before it books again.
  void end_run(std::int32_t exit_code) {
    if (m_ports) ports::release_port(*m_ports, m_id);
    emit_exit(exit_code);
  }

  // Sent with no lock held.
  void emit_exit(std::int32_t exit_code) {
    Json payload = Json::object();
    payload["project_id"] = m_id;
    payload["exit_code"] = exit_code;
    m_app.emit("project-exited", std::move(payload));
  }

  platform::AppHandle& m_app;
  process::Fd m_reader;
  std::string m_id;
  pid_t m_shell_pid;
  std::string m_aid;  // the shell's process id, as its marks name it
  std::shared_ptr<ShellActivity> m_activity;
  std::shared_ptr<running::RunningSessions> m_running;
  std::shared_ptr<ports::PortBook> m_ports;
  // What the shell runs; a child of it that shows the same has not started
  // its program yet.
  std::optional<process::ProgramImage> m_shell_image;
  domain::terminal_output::TerminalOutput m_output;
  std::array<char, kReadSize> m_buffer{};
  std::string m_event;  // the payload of the last output event, reused

  // The stop being watched: since when, and how each group was signalled.
  struct Signalled {
    bool interrupted = false;
    // The interrupt came while the group's leader was still a copy of the shell.
    bool interrupted_copy = false;
    bool terminated = false;
  };
  struct Stop {
    std::chrono::steady_clock::time_point since;
    std::chrono::steady_clock::time_point checked{};
    std::map<pid_t, Signalled> groups{};
    // Since when the shell itself holds the terminal, as last seen.
    std::optional<std::chrono::steady_clock::time_point> shell_holds_since{};
    bool shell_interrupted = false;
    // The shell got an interrupt of the stop's, typed or sent.
    bool shell_signalled = false;
    // Since when the shell's editor waits, as last seen.
    std::optional<std::chrono::steady_clock::time_point> at_prompt_since{};
    // Every process of the line, whatever its group, and when those left
    // after its own groups were first signalled.
    LineProcesses line{};
    std::optional<std::chrono::steady_clock::time_point> rest_since{};
    bool rest_terminated = false;
  };
  std::optional<Stop> m_stop;
  // Process groups that held the terminal since the shell started its
  // current command line.
  std::set<pid_t> m_line_groups;
  // The end of a run whose line the shell reported ended while some of its
  // groups live on.
  struct HeldFinish {
    std::int32_t exit_code;
    std::set<pid_t> groups;
  };
  std::optional<HeldFinish> m_held;
};

}  // namespace

void read_session_output(platform::AppHandle& app, process::Fd reader, std::string id,
                         std::weak_ptr<PtySession> session, process::ChildWatch shell, pid_t shell_pid,
                         std::shared_ptr<ShellActivity> activity) {
  SessionReader session_reader(app, std::move(reader), std::move(id), shell_pid, activity);
  session_reader.run(shell);
  activity->shell_ended();
  // When the stream ended first, the shell is ending too: wait for it.
  const int exit_code = process::shell_exit_code(shell.reap());
  const auto state = app.states().get<PtyState>();
  session_reader.finish(exit_code, state.get(), session);
}

}  // namespace quelto_app_lib::infrastructure::pty_manager
