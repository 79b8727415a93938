#include "infrastructure/process/child_watch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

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

std::expected<ChildWatch, std::string> ChildWatch::open(pid_t pid, Method method) {
  if (method == Method::PidFd) {
    // A process descriptor is close-on-exec from the start.
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (pidfd.valid()) return ChildWatch(pid, std::move(pidfd), false);
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  Fd done_read(fds[0]);
  Fd done_write(fds[1]);
  // The waiter hands the raw wait status over through the pipe itself.
  try {
    std::thread([pid, done = done_write.get()] {
      int wait_status = 0;
      if (wait_for(pid, wait_status)) {
        while (::write(done, &wait_status, sizeof wait_status) < 0 && errno == EINTR) {
        }
      }
      ::close(done);
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  // The thread owns the writing end now.
  (void)done_write.release();
  return ChildWatch(pid, std::move(done_read), true);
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

void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int wait_status = 0;
  wait_for(pid, wait_status);
}

int shell_exit_code(const ExitStatus& status) {
  if (status.code) return *status.code;
  if (status.signal) return 128 + *status.signal;
  return -1;
}

}  // namespace quelto_app_lib::infrastructure::process
