#include "infrastructure/terminal/startup_files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "domain/shell_startup.hpp"
#include "infrastructure/process/fd.hpp"

namespace quelto_app_lib::infrastructure::terminal {
namespace {

namespace startup = domain::shell_startup;

constexpr std::string_view kTerm = "xterm-256color";

std::string failure(const std::filesystem::path& path, int error) {
  return fmt::format("{}: {}", path.string(), std::strerror(error));
}

std::expected<process::Fd, std::string> open_folder(const std::filesystem::path& path) {
  process::Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(failure(path, errno));
  return fd;
}

// The folder, made private to this user when it is new. One that already
// exists must be a real folder of this user that nobody else may enter:
// others could otherwise put their own start-up files there.
std::expected<process::Fd, std::string> open_private_folder(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(failure(path.parent_path(), ec.value()));
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(failure(path, errno));
  }
  process::Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // A link or a file in its place is refused below; any other failure (out
  // of descriptors, say) is told as it is.
  if (!fd.valid() && errno != ELOOP && errno != ENOTDIR) return std::unexpected(failure(path, errno));
  struct stat st{};
  if (fd.valid() && ::fstat(fd.get(), &st) != 0) return std::unexpected(failure(path, errno));
  if (!fd.valid() || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    return std::unexpected(fmt::format("{} is not a private folder of this user", path.string()));
  }
  return fd;
}

// Replaces the file with a new one of this user, mode 0600. Creating it
// anew, never through a link, keeps a file planted by someone else (or a
// link to another file) from being written or read by the shell.
std::expected<void, std::string> write_new_file(int dir_fd, const std::filesystem::path& dir,
                                                const std::string& name,
                                                std::string_view content) {
  const auto path = dir / name;
  if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) {
    return std::unexpected(failure(path, errno));
  }
  process::Fd fd(::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0600));
  if (!fd.valid()) return std::unexpected(failure(path, errno));
  while (!content.empty()) {
    const auto written = ::write(fd.get(), content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::unexpected(failure(path, errno));
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  // A late write error shows only when the file is closed.
  if (::close(fd.release()) != 0) return std::unexpected(failure(path, errno));
  return {};
}

bool path_exists(const char* path) {
  struct stat st{};
  return ::stat(path, &st) == 0;
}

}  // namespace

std::filesystem::path temp_folder() {
  const char* value = std::getenv("TMPDIR");
  return std::filesystem::path(value && *value ? value : "/tmp");
}

std::expected<ShellLaunch, std::string> prepare_shell(const std::filesystem::path& temp_dir,
                                                      std::string_view session_id,
                                                      std::string_view root,
                                                      const std::optional<std::string>& zsh) {
  ShellLaunch launch;
  launch.environment.emplace_back("TERM", std::string(kTerm));
  if (zsh) {
    const auto folder = temp_dir / startup::zsh_folder_name(session_id);
    auto dir = open_private_folder(folder);
    if (!dir) return std::unexpected(dir.error());
    if (auto done = write_new_file(dir->get(), folder, ".zshrc", startup::zshrc(root)); !done) {
      return std::unexpected(done.error());
    }
    if (auto done = write_new_file(dir->get(), folder, "starship.toml", startup::starship_toml());
        !done) {
      return std::unexpected(done.error());
    }
    launch.argv = {*zsh, "-i"};
    launch.environment.emplace_back("ZDOTDIR", folder.string());
    return launch;
  }
  auto dir = open_folder(temp_dir);
  if (!dir) return std::unexpected(dir.error());
  const auto name = startup::bash_file_name(session_id);
  if (auto done = write_new_file(dir->get(), temp_dir, name, startup::bash_startup(root)); !done) {
    return std::unexpected(done.error());
  }
  const std::string bash = path_exists("/bin/bash") ? "/bin/bash" : "bash";
  launch.argv = {bash, "--noprofile", "--rcfile", (temp_dir / name).string(), "-i"};
  return launch;
}

}  // namespace quelto_app_lib::infrastructure::terminal
