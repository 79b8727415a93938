#include "infrastructure/process/spawn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>

extern char** environ;

namespace quelto_app_lib::infrastructure::process {
namespace {

using Clock = std::chrono::steady_clock;

std::expected<std::pair<Fd, Fd>, std::string> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return std::pair{Fd(fds[0]), Fd(fds[1])};
}

std::vector<std::string> child_environment(const SpawnOptions& options) {
  // A later entry for the same name wins.
  std::map<std::string, std::optional<std::string>> overrides;
  for (const auto& [name, value] : options.environment) overrides[name] = value;
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    const auto eq = entry.find('=');
    const std::string name(entry.substr(0, eq));
    if (overrides.contains(name)) continue;
    env.emplace_back(entry);
  }
  for (const auto& [name, value] : overrides) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

// Writes to a child's standard input. A child that has closed it, or ended,
// makes the write fail with EPIPE and raise SIGPIPE, which would end this
// whole process: the signal is held back for this thread and taken away.
ssize_t write_to_child(int fd, std::string_view bytes) {
  sigset_t pipe_signal, previous, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigemptyset(&pending);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  ::sigpending(&pending);
  // One that was already waiting belongs to someone else.
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t written = ::write(fd, bytes.data(), bytes.size());
  const int error = errno;
  if (written < 0 && error == EPIPE && !was_pending) {
    const timespec now{};
    while (::sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return written;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::optional<std::filesystem::path> find_program(const std::string& name,
                                                  const std::string& search_path) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) return std::filesystem::path(name);
  std::size_t start = 0;
  for (;;) {
    const auto end = search_path.find(':', start);
    std::string dir = search_path.substr(start, end == std::string::npos ? end : end - start);
    // An empty entry means the working folder, as in the shell.
    std::filesystem::path candidate = std::filesystem::path(dir.empty() ? std::string(".") : dir) / name;
    struct stat st{};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

namespace {

struct Pipes {
  std::pair<Fd, Fd> out;
  std::pair<Fd, Fd> err;
  std::pair<Fd, Fd> in;
};

std::expected<Pipes, std::string> make_pipes() {
  auto out = make_pipe();
  auto err = make_pipe();
  auto in = make_pipe();
  if (!out) return std::unexpected(out.error());
  if (!err) return std::unexpected(err.error());
  if (!in) return std::unexpected(in.error());
  return Pipes{std::move(*out), std::move(*err), std::move(*in)};
}

// Where argv[0] is: looked up on the options' search path, else on PATH.
std::expected<std::filesystem::path, std::string> resolve_program(const SpawnOptions& options) {
  if (options.argv.empty()) return std::unexpected(std::string("no program given"));
  std::string path_list;
  if (options.search_path) {
    path_list = *options.search_path;
  } else if (const char* p = std::getenv("PATH")) {
    path_list = p;
  }
  auto program = find_program(options.argv.front(), path_list);
  if (!program) return std::unexpected(std::string(std::strerror(ENOENT)));
  return *program;
}

// Starts the program with the file actions for its standard streams, in the
// options' working folder, in its own session with default signal dispositions
// and an empty signal mask; then frees the actions.
std::expected<pid_t, std::string> spawn_with(const SpawnOptions& options,
                                             const std::filesystem::path& program,
                                             posix_spawn_file_actions_t& actions) {
  if (options.working_dir) {
    posix_spawn_file_actions_addchdir_np(&actions, options.working_dir->c_str());
  }
  // Descriptors this process inherited without close-on-exec stay out of the child too.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

  auto argv_strings = options.argv;
  auto env_strings = child_environment(options);
  auto argv = pointers(argv_strings);
  auto envp = pointers(env_strings);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  return pid;
}

// Starts the child with the child's ends of `pipes` as its standard streams
// (as the options ask) and answers its process id. The child gets only these three.
std::expected<pid_t, std::string> spawn_child(const SpawnOptions& options, const Pipes& pipes) {
  const auto program = resolve_program(options);
  if (!program) return std::unexpected(program.error());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.input) {
    posix_spawn_file_actions_adddup2(&actions, pipes.in.first.get(), STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (options.stdout_mode == Output::Capture) {
    posix_spawn_file_actions_adddup2(&actions, pipes.out.second.get(), STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (options.stderr_mode == Output::Capture) {
    posix_spawn_file_actions_adddup2(&actions, pipes.err.second.get(), STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  return spawn_with(options, *program, actions);
}

ExitStatus status_of(int wait_status) {
  ExitStatus status;
  if (WIFEXITED(wait_status)) status.code = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) status.signal = WTERMSIG(wait_status);
  return status;
}

}  // namespace

std::expected<Completed, std::string> run(const SpawnOptions& options) {
  auto pipes = make_pipes();
  if (!pipes) return std::unexpected(pipes.error());
  auto spawned = spawn_child(options, *pipes);
  if (!spawned) return std::unexpected(spawned.error());
  const pid_t pid = *spawned;
  auto* out_pipe = &pipes->out;
  auto* err_pipe = &pipes->err;
  auto* in_pipe = &pipes->in;

  // Keep only our ends.
  out_pipe->second.reset();
  err_pipe->second.reset();
  in_pipe->first.reset();

  Completed result;
  std::string_view pending_input = options.input ? std::string_view(*options.input) : "";
  if (pending_input.empty()) in_pipe->second.reset();
  for (auto* fd : {&out_pipe->first, &err_pipe->first, &in_pipe->second}) {
    if (fd->get() >= 0) ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) | O_NONBLOCK);
  }

  const auto deadline = options.time_limit.count() > 0 ? Clock::now() + options.time_limit
                                                       : Clock::time_point::max();
  int wait_status = 0;
  bool reaped = false;
  std::array<char, 65536> buffer{};
  for (;;) {
    std::array<pollfd, 3> fds{};
    nfds_t n = 0;
    std::array<Fd*, 3> owners{};
    if (out_pipe->first.get() >= 0) { fds[n] = {out_pipe->first.get(), POLLIN, 0}; owners[n++] = &out_pipe->first; }
    if (err_pipe->first.get() >= 0) { fds[n] = {err_pipe->first.get(), POLLIN, 0}; owners[n++] = &err_pipe->first; }
    if (in_pipe->second.get() >= 0) { fds[n] = {in_pipe->second.get(), POLLOUT, 0}; owners[n++] = &in_pipe->second; }
    if (n == 0) {
      // Every pipe is closed; wait for the child itself, within the limit.
      if (::waitpid(pid, &wait_status, WNOHANG) == pid) {
        reaped = true;
        break;
      }
      if (Clock::now() >= deadline) {
        result.status.timed_out = true;
        break;
      }
      ::usleep(5000);
      continue;
    }
    // Wake up now and then: a grandchild may keep a pipe open after the child ended.
    int timeout_ms = 100;
    if (deadline != Clock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        result.status.timed_out = true;
        break;
      }
      timeout_ms = static_cast<int>(std::min<long long>(left, timeout_ms));
    }
    const int ready = ::poll(fds.data(), n, timeout_ms);
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t k = 0; ready > 0 && k < n; ++k) {
      if (fds[k].revents == 0) continue;
      Fd& fd = *owners[k];
      if (&fd == &in_pipe->second) {
        const auto w = write_to_child(fd.get(), pending_input);
        if (w > 0) pending_input.remove_prefix(static_cast<std::size_t>(w));
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || pending_input.empty()) fd.reset();
        continue;
      }
      const auto r = ::read(fd.get(), buffer.data(), buffer.size());
      if (r > 0) {
        (&fd == &out_pipe->first ? result.out : result.err).append(buffer.data(), static_cast<std::size_t>(r));
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        fd.reset();
      }
    }
    if (!reaped && ::waitpid(pid, &wait_status, WNOHANG) == pid) {
      reaped = true;
      // The child is gone; take what is already in the pipes and stop.
      for (auto* fd : {&out_pipe->first, &err_pipe->first}) {
        while (fd->get() >= 0) {
          const auto r = ::read(fd->get(), buffer.data(), buffer.size());
          if (r <= 0) break;
          (fd == &out_pipe->first ? result.out : result.err).append(buffer.data(), static_cast<std::size_t>(r));
        }
      }
      break;
    }
  }
  if (!reaped) {
    if (result.status.timed_out) ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
  }
  if (result.status.timed_out) return result;
  result.status = status_of(wait_status);
  return result;
}

std::expected<std::optional<ExitStatus>, std::string> Child::try_wait() {
  std::lock_guard lock(m_mutex);
  if (m_status) return m_status;
  for (;;) {
    int wait_status = 0;
    const pid_t r = ::waitpid(m_pid, &wait_status, WNOHANG);
    if (r == 0) return std::optional<ExitStatus>();
    if (r == m_pid) {
      m_status = status_of(wait_status);
      return m_status;
    }
    if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
  }
}

ExitStatus Child::wait() {
  // Wait for the end without reaping, so that try_wait() on another thread
  // never races a blocking waitpid() for the same process id.
  {
    std::lock_guard lock(m_mutex);
    if (m_status) return *m_status;
  }
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard lock(m_mutex);
  if (!m_status) {
    int wait_status = 0;
    pid_t r;
    while ((r = ::waitpid(m_pid, &wait_status, 0)) < 0 && errno == EINTR) {
    }
    m_status = r == m_pid ? status_of(wait_status) : ExitStatus{};
  }
  return *m_status;
}

std::expected<Started, std::string> start(const SpawnOptions& options) {
  auto pipes = make_pipes();
  if (!pipes) return std::unexpected(pipes.error());
  auto pid = spawn_child(options, *pipes);
  if (!pid) return std::unexpected(pid.error());
  Started started;
  started.child = std::make_shared<Child>(*pid);
  if (options.stdout_mode == Output::Capture) started.out = std::move(pipes->out.first);
  if (options.stderr_mode == Output::Capture) started.err = std::move(pipes->err.first);
  return started;
}

std::expected<pid_t, std::string> start_in_terminal(const SpawnOptions& options,
                                                    const std::string& terminal_path) {
  const auto program = resolve_program(options);
  if (!program) return std::unexpected(program.error());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child is a session leader without a terminal yet, so the first
  // terminal it opens (without O_NOCTTY) becomes its controlling terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, terminal_path.c_str(), O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
  return spawn_with(options, *program, actions);
}

}  // namespace quelto_app_lib::infrastructure::process
