#include "infrastructure/process/child_watch.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "base/fatal.hpp"

namespace quelto_app_lib::infrastructure::process {
namespace {

ExitStatus from_wait_status(int wait_status) {
  ExitStatus status;
  if (WIFEXITED(wait_status)) status.code = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) status.signal = WTERMSIG(wait_status);
  return status;
}

// False when someone else reaped it (SIGCHLD ignored): its status is lost.
bool wait_for(pid_t pid, int& wait_status) {
  pid_t rc;
  do {
    rc = ::waitpid(pid, &wait_status, 0);
  } while (rc < 0 && errno == EINTR);
  return rc == pid;
}

}  // namespace

ChildWatch::ChildWatch(pid_t pid, Method method) : m_pid(pid) {
  if (method == Method::PidFd) {
    // A process descriptor is close-on-exec from the start.
    m_fd = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (m_fd.valid()) return;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) fatal("cannot create a pipe to watch a child process");
  m_fd = Fd(fds[0]);
  m_waiter_thread = true;
  // The waiter hands the raw wait status over through the pipe itself.
  try {
    std::thread([pid, done = fds[1]] {
      int wait_status = 0;
      if (wait_for(pid, wait_status)) {
        while (::write(done, &wait_status, sizeof wait_status) < 0 && errno == EINTR) {
        }
      }
      ::close(done);
    }).detach();
  } catch (const std::system_error&) {
    fatal("cannot start a thread to watch a child process");
  }
}

ExitStatus ChildWatch::reap() {
  int wait_status = 0;
  if (!m_waiter_thread) {
    if (!wait_for(m_pid, wait_status)) return {};
    return from_wait_status(wait_status);
  }
  // A pipe write this small arrives whole.
  ssize_t n;
  do {
    n = ::read(m_fd.get(), &wait_status, sizeof wait_status);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof wait_status)) return {};
  return from_wait_status(wait_status);
}

int shell_exit_code(const ExitStatus& status) {
  if (status.code) return *status.code;
  if (status.signal) return 128 + *status.signal;
  return -1;
}

}  // namespace quelto_app_lib::infrastructure::process
