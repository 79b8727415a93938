#include "infrastructure/session_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <variant>

#include "base/json.hpp"
#include "domain/terminal_output.hpp"
#include "infrastructure/ports.hpp"
#include "infrastructure/pty_manager.hpp"
#include "infrastructure/running.hpp"
#include "infrastructure/shell_activity.hpp"
#include "infrastructure/terminal/output_event.hpp"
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

enum class ReadResult { Data, Again, End };

bool has_ended(const process::ChildWatch& shell) {
  pollfd pfd{shell.fd(), POLLIN, 0};
  return ::poll(&pfd, 1, 0) == 1;
}

class SessionReader {
 public:
  SessionReader(platform::AppHandle& app, process::Fd reader, std::string id,
                std::shared_ptr<ShellActivity> activity)
      : m_app(app),
        m_reader(std::move(reader)),
        m_id(std::move(id)),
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
        if (++reads % kEndCheckReads != 0 || !has_ended(shell)) continue;
        m_activity->shell_ended();
        drain();
        return;
      }
      std::array<pollfd, 2> fds{pollfd{m_reader.get(), POLLIN, 0}, pollfd{shell.fd(), POLLIN, 0}};
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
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
    if (m_running && m_running->clear(m_id)) end_run(exit_code);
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
      if (std::holds_alternative<marks::CommandStarted>(mark)) {
        if (m_running) m_running->mark_command_started(m_id);
        m_activity->command_started();
      } else {
        if (m_running && m_running->finish_command(m_id)) {
          end_run(std::get<marks::CommandFinished>(mark).exit_code);
        }
        m_activity->command_finished();
      }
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
  std::shared_ptr<ShellActivity> m_activity;
  std::shared_ptr<running::RunningSessions> m_running;
  std::shared_ptr<ports::PortBook> m_ports;
  domain::terminal_output::TerminalOutput m_output;
  std::array<char, kReadSize> m_buffer{};
  std::string m_event;  // the payload of the last output event, reused
};

}  // namespace

void read_session_output(platform::AppHandle& app, process::Fd reader, std::string id,
                         std::weak_ptr<PtySession> session, process::ChildWatch shell,
                         std::shared_ptr<ShellActivity> activity) {
  SessionReader session_reader(app, std::move(reader), std::move(id), activity);
  session_reader.run(shell);
  activity->shell_ended();
  // When the stream ended first, the shell is ending too: wait for it.
  const int exit_code = process::shell_exit_code(shell.reap());
  const auto state = app.states().get<PtyState>();
  session_reader.finish(exit_code, state.get(), session);
}

}  // namespace quelto_app_lib::infrastructure::pty_manager
