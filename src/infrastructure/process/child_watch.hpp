#pragma once

#include <sys/types.h>

#include <expected>
#include <string>

#include "infrastructure/process/fd.hpp"
#include "infrastructure/process/spawn.hpp"

namespace quelto_app_lib::infrastructure::process {

// Tells when a child started with `start_in_terminal` has ended, and reaps it,
// so that no zombie stays behind.
class ChildWatch {
 public:
  enum class Method { PidFd, WaiterThread };

  // Watches a child of this process that nothing else waits for. Uses a
  // process descriptor, or a waiter thread where the kernel has none. Fails
  // with the system's reason (out of descriptors, say); the child is then
  // not watched and still the caller's to reap.
  static std::expected<ChildWatch, std::string> open(pid_t pid, Method method = Method::PidFd);
  ChildWatch(ChildWatch&&) noexcept = default;
  ChildWatch& operator=(ChildWatch&&) noexcept = default;

  // Becomes readable once the child has ended.
  int fd() const { return m_fd.get(); }

  // Waits for the child's end and reaps it; once.
  ExitStatus reap();

 private:
  ChildWatch(pid_t pid, Fd fd, bool waiter_thread)
      : m_pid(pid), m_fd(std::move(fd)), m_waiter_thread(waiter_thread) {}

  pid_t m_pid;
  Fd m_fd;  // the process descriptor, or the waiter thread's pipe
  bool m_waiter_thread = false;
};

// An exit status as a shell reports it: the exit code, or 128 plus the signal
// number; -1 when nothing is known.
int shell_exit_code(const ExitStatus& status);

// Ends a child that cannot be watched, and reaps it.
void kill_and_reap(pid_t pid);

}  // namespace quelto_app_lib::infrastructure::process
