#include "infrastructure/process/process_group.hpp"

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "infrastructure/catalogue/bounded_read.hpp"

namespace quelto_app_lib::infrastructure::process {

namespace {

// A `/proc` file of a process, or nothing once the process has gone: a read
// then fails, which a file stream reports by throwing on whatever thread
// looks.
std::optional<std::string> read_proc(const std::filesystem::path& path) {
  constexpr std::size_t kLimit = 1 << 20;
  auto file = catalogue::read_regular_file(path, kLimit, catalogue::BeyondLimit::ReadHead);
  if (!file) return std::nullopt;
  return std::move(file->bytes);
}

// Whether the process of that `/proc` entry is in the group and has not
// ended. The state and the group follow the command name, which may itself
// hold blanks and parentheses.
bool live_member(const std::filesystem::path& entry, pid_t group) {
  const auto read = read_proc(entry / "stat");
  if (!read) return false;
  const std::string& stat = *read;
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return false;
  std::istringstream fields(stat.substr(name_end + 1));
  char state = 0;
  pid_t parent = 0;
  pid_t process_group = 0;
  if (!(fields >> state >> parent >> process_group)) return false;
  return process_group == group && state != 'Z' && state != 'X';
}

}  // namespace

bool group_alive(pid_t group) {
  if (group <= 0) return false;
  if (::kill(-group, 0) != 0 && errno != EPERM) return false;
  // Members that have ended wait to be reaped by whoever adopted them, which
  // may take its time: they do not count.
  // Processes come and go while the list is read: an error ends the look
  // without throwing on the reader's thread, and the group counts as alive,
  // as the signal check found it.
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (live_member(it->path(), group)) return true;
  }
  return static_cast<bool>(ec);
}

pid_t foreground_or_shell(pid_t foreground, pid_t shell) {
  if (foreground <= 0 || foreground == shell) return foreground;
  return ::kill(-foreground, 0) != 0 && errno == ESRCH ? shell : foreground;
}

std::optional<ProgramImage> program_image(pid_t pid) {
  const std::filesystem::path proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  auto executable = std::filesystem::read_symlink(proc / "exe", ec);
  if (ec) return std::nullopt;
  auto arguments = read_proc(proc / "cmdline");
  if (!arguments) return std::nullopt;
  return ProgramImage{executable.string(), std::move(*arguments)};
}

}  // namespace quelto_app_lib::infrastructure::process
