#include "infrastructure/session_reader.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <variant>

#include "base/json.hpp"
#include "domain/terminal_output.hpp"
#include "infrastructure/ports.hpp"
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

// A stopped run is watched this often. A group that holds the terminal that
// long after the stop is terminated, and killed after the second bound.
constexpr std::chrono::milliseconds kStopCheck{20};
constexpr std::chrono::milliseconds kStopTerminate{2000};
constexpr std::chrono::milliseconds kStopKill{4000};

enum class ReadResult { Data, Again, End };

bool has_ended(const process::ChildWatch& shell) {
  pollfd pfd{shell.fd(), POLLIN, 0};
  return ::poll(&pfd, 1, 0) == 1;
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
        m_ports(app.states().get<ports::PortBook>()) {}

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
        check_deferred_finish();
        if (!has_ended(shell)) continue;
        m_activity->shell_ended();
        drain();
        return;
      }
      watch_stop();
      check_deferred_finish();
      std::array<pollfd, 3> fds{pollfd{m_reader.get(), POLLIN, 0}, pollfd{shell.fd(), POLLIN, 0},
                                pollfd{m_activity->wake_fd(), POLLIN, 0}};
      const int timeout = m_stop || m_deferred_finish ? static_cast<int>(kStopCheck.count()) : -1;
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
        apply_deferred_finish();
        if (m_running) m_running->mark_command_started(m_id);
        m_activity->command_started();
      } else if (const auto* finished = std::get_if<marks::CommandFinished>(&mark)) {
        // bash may report a finish when an interrupt reached it just as it
        // started the command, while the command goes on in the foreground:
        // the finish counts once the shell holds the terminal again.
        const pid_t foreground = ::tcgetpgrp(m_reader.get());
        if (foreground > 0 && foreground != m_shell_pid) {
          m_deferred_finish = finished->exit_code;
          continue;
        }
        m_deferred_finish.reset();
        command_finished(finished->exit_code);
      } else {
        apply_deferred_finish();
        m_activity->continuation_prompt();
      }
    }
  }

  void command_finished(std::int32_t exit_code) {
    if (m_running && m_running->finish_command(m_id)) end_run(exit_code);
    m_activity->command_finished(exit_code, terminal::unread_input_of(m_reader.get()) > 0);
  }

  // A finish held back while a command held the terminal: it counts once
  // the shell has the terminal again, or a new mark of the shell's shows
  // that the command ended.
  void apply_deferred_finish() {
    if (!m_deferred_finish) return;
    const auto code = *m_deferred_finish;
    m_deferred_finish.reset();
    command_finished(code);
  }

  void check_deferred_finish() {
    if (m_deferred_finish && ::tcgetpgrp(m_reader.get()) == m_shell_pid) apply_deferred_finish();
  }

  // A stop was asked for: the watch starts, or goes on with the group the
  // new interrupt reached.
  void take_stop() {
    const auto foreground = m_activity->take_stop();
    if (!foreground) return;
    if (!m_stop) m_stop = Stop{std::chrono::steady_clock::now()};
    if (*foreground != m_shell_pid) m_stop->interrupted.insert(*foreground);
  }

  // A stop interrupts the group that holds the terminal; while the shell
  // still holds it (it is just starting the program, or runs the line
  // itself) nothing is sent, and a program may ignore the interrupt. So
  // each group that takes the terminal while the run is being stopped is
  // interrupted once, then terminated and at last killed; the shell itself
  // only gets an interrupt typed, once, when it keeps the terminal long.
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
    const pid_t foreground = ::tcgetpgrp(m_reader.get());
    if (foreground <= 0) return;
    if (foreground == m_shell_pid) {
      // A command of the shell's own (a loop, a function) for the run.
      if (elapsed >= kStopTerminate && !m_stop->shell_interrupted) {
        m_stop->shell_interrupted = true;
        while (::write(m_reader.get(), "\x03", 1) < 0 && errno == EINTR) {
        }
      }
      return;
    }
    if (m_stop->interrupted.insert(foreground).second) {
      ::kill(-foreground, SIGINT);
    } else if (elapsed >= kStopKill) {
      ::kill(-foreground, SIGKILL);
    } else if (elapsed >= kStopTerminate && m_stop->terminated.insert(foreground).second) {
      ::kill(-foreground, SIGTERM);
    }
  }

  // The run's entry is already gone; its port goes next, and the event is
  // sent with no lock held.
  void end_run(std::int32_t exit_code) {
    if (m_ports) ports::release_port(*m_ports, m_id);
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
  domain::terminal_output::TerminalOutput m_output;
  std::array<char, kReadSize> m_buffer{};
  std::string m_event;  // the payload of the last output event, reused

  // The stop being watched: since when, and which groups were signalled.
  struct Stop {
    std::chrono::steady_clock::time_point since;
    std::chrono::steady_clock::time_point checked{};
    std::set<pid_t> interrupted{};
    std::set<pid_t> terminated{};
    bool shell_interrupted = false;
  };
  std::optional<Stop> m_stop;
  std::optional<std::int32_t> m_deferred_finish;
};

}  // namespace

void read_session_output(platform::AppHandle& app, process::Fd reader, std::string id,
                         std::weak_ptr<PtySession> session, process::ChildWatch shell,
                         pid_t shell_pid, std::shared_ptr<ShellActivity> activity) {
  SessionReader session_reader(app, std::move(reader), std::move(id), shell_pid, activity);
  session_reader.run(shell);
  activity->shell_ended();
  // When the stream ended first, the shell is ending too: wait for it.
  const int exit_code = process::shell_exit_code(shell.reap());
  const auto state = app.states().get<PtyState>();
  session_reader.finish(exit_code, state.get(), session);
}

}  // namespace quelto_app_lib::infrastructure::pty_manager
