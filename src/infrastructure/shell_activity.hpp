#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>

namespace quelto_app_lib::infrastructure::pty_manager {

// What one session's shell is doing, as far as its marks and its input tell:
// whether a command runs (started, not finished), whether input that may
// start or end one has not been answered by a mark yet, and whether the
// shell has ended. The main thread writes input and waits here; the
// session's reader reports marks and the end. The lock is taken last: no
// other lock is taken while it is held.
class ShellActivity {
 public:
  struct View {
    bool command_running = false;
    // Input the shell may act on (a line, an end of input, an interrupt) came
    // after its last mark.
    bool input_pending = false;
    // The shell has ended.
    bool ended = false;
    // The reader is done with the session: its run, if any, is ended and the
    // session is gone from PtyState.
    bool closed = false;
  };

  // Input was written into the terminal: a line end, Ctrl-C or Ctrl-D in it
  // may make the shell start, end or leave a command.
  void input_written(std::string_view bytes);

  void command_started();
  void command_finished();
  void shell_ended();
  void reader_closed();

  View view() const;

  // Runs `fn` while the shell is known to live, with no report of its end
  // in between; its reader reaps it only after that report, so the shell's
  // process id stays its own while `fn` runs. False when it has ended.
  template <class Fn>
  bool while_alive(Fn&& fn) {
    std::lock_guard lock(m_mutex);
    if (m_view.ended) return false;
    fn();
    return true;
  }

  // Waits, at most `limit`, until the shell has answered the input written
  // since its last mark (with a mark) or has ended; when that answer was a
  // command start, waits at most `grace` more for the command's end, so that
  // a quick command (or `exit`) is not taken for a busy terminal.
  View settle(std::chrono::milliseconds limit, std::chrono::milliseconds grace);

  // Waits, at most `limit`, until the reader is done; true when it is.
  bool wait_closed(std::chrono::milliseconds limit);

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  View m_view;
};

}  // namespace quelto_app_lib::infrastructure::pty_manager
