#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "infrastructure/process/fd.hpp"
#include "infrastructure/process/process_tree.hpp"

namespace quelto_app_lib::infrastructure::pty_manager {

// What a shell's finish mark tells about the input waiting for it.
struct InputCheck {
  // When the shell looked at its input, in microseconds since the Unix
  // epoch; nothing when the mark does not say.
  std::optional<std::int64_t> checked_at_us;
  // A whole line waited there then; without a time, it waits now.
  bool waiting = false;
};

// What one session's shell is doing, as far as its own marks and the input
// written into it tell. The main thread writes input and waits here; the
// session's reader reports the shell's marks and its end. The lock is taken
// last: no other lock is taken while it is held.
class ShellActivity {
 public:
  enum class Phase {
    // No prompt yet.
    Starting,
    // At its prompt (the last mark ended a command, or none ran).
    Prompt,
    // At a continuation prompt: the command line typed so far is unfinished.
    Continuation,
    // A command runs.
    Running,
  };

  struct View {
    Phase phase = Phase::Starting;
    // Line ends typed at the shell's prompt that it has not answered by a
    // mark yet.
    unsigned unanswered = 0;
    // Marks so far, by kind, and the exit code of the last finish.
    std::uint64_t started = 0;
    std::uint64_t finished = 0;
    std::uint64_t continued = 0;
    std::int32_t last_exit_code = 0;
    // The shell has ended.
    bool ended = false;
    // The reader is done with the session: its run, if any, is ended and the
    // session is gone from PtyState.
    bool closed = false;
  };

  // `wake` becomes readable when a stop is asked for; the reader polls it.
  // Without one, nothing wakes the reader.
  explicit ShellActivity(process::Fd wake = {}) : m_wake(std::move(wake)) {}

  // Input was written into the terminal. At a prompt, each line end asks
  // the shell for an answer: a command start, a new prompt, or a
  // continuation prompt.
  void input_written(std::string_view bytes);
  // The bytes noted by `input_written` are in the terminal now.
  void input_delivered();

  void command_started();
  // Lines typed while the command ran go to the shell when they came after
  // the shell looked at its input, or waited there when it did; the command
  // took the others.
  void command_finished(std::int32_t exit_code, InputCheck input = {});
  void continuation_prompt();
  // The shell is back at its editor with no mark: an interrupt cut its
  // prompt hooks short. The command line has ended, and the interrupt
  // dropped whatever was typed before it.
  void line_dropped(std::int32_t exit_code);
  void shell_ended();
  void reader_closed();

  View view() const;

  // The terminal shows the shell waiting at its editor although lines are
  // still owed an answer: they were taken by a command after all.
  void forget_unanswered();

  // Waits, at most `limit`, until `done` holds for the view, or anything
  // changes when `done` is empty; returns the view then.
  View wait(std::chrono::milliseconds limit, const std::function<bool(const View&)>& done = {});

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

  // Waits, at most `limit`, until a shell that has not reached its first
  // prompt yet has: its prompt's mark has come and its line editor has taken
  // the terminal (`editing` tells), or it has ended. Input typed before that
  // is echoed by the terminal and then shown again by the editor.
  void wait_first_prompt(std::chrono::milliseconds limit, const std::function<bool()>& editing);

  // Waits, at most `limit`, until the reader is done; true when it is.
  bool wait_closed(std::chrono::milliseconds limit);

  // A run's command line is about to be typed; `children` are the shell's
  // children until then, which are not the line's.
  void line_typed(std::vector<process::ProcessId> children);
  std::vector<process::ProcessId> children_before_line() const;

  // A stop was asked for; wakes the reader, which sees the stop through.
  void stop_requested();
  // The reader's side: whether a stop came that was not taken yet.
  bool take_stop();
  int wake_fd() const { return m_wake.get(); }

 private:
  void answered();

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  View m_view;
  // Line ends typed while a command ran, each with the time its write was
  // done (microseconds since the Unix epoch; 0 while it is being written).
  std::vector<std::int64_t> m_typed_while_running;
  bool m_stop = false;
  process::Fd m_wake;
  std::vector<process::ProcessId> m_children_before_line;
};

}  // namespace quelto_app_lib::infrastructure::pty_manager
