#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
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
    // Input the shell may act on (a line, an end of input, an interrupt) was
    // written since the last wait for its answer.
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

  // Waits, at most `limit` in all, for the shell's answer to the input
  // written since the last wait: until the input is read (`unread_input`
  // tells how many bytes of complete lines nobody has read yet), then until
  // the marks pause for `quiet`. A mark that came before the input was read
  // may belong to an earlier command, so it answers nothing. When a command
  // runs then, it waits `grace` for its end (a quick command, or `exit`), or
  // up to the limit when the input interrupted it; after that end, input
  // still unread goes to the shell, so the wait starts over. Returns at once
  // when no such input was written.
  View settle(std::chrono::milliseconds limit, std::chrono::milliseconds grace,
              std::chrono::milliseconds quiet, const std::function<std::size_t()>& unread_input);

  // Waits, at most `limit`, until a shell that has not reached its first
  // prompt yet has: its prompt's mark has come and its line editor has taken
  // the terminal (`editing` tells), or it has ended. Input typed before that is echoed by the
  // terminal and then shown again by the editor.
  void wait_first_prompt(std::chrono::milliseconds limit, const std::function<bool()>& editing);

  // Waits, at most `limit`, until the reader is done; true when it is.
  bool wait_closed(std::chrono::milliseconds limit);

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  View m_view;
  // Marks seen so far; and whether the pending input holds an interrupt.
  unsigned long m_marks = 0;
  bool m_interrupted = false;
};

}  // namespace quelto_app_lib::infrastructure::pty_manager
