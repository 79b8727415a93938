#include "infrastructure/process/process_group.hpp"

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace quelto_app_lib::infrastructure::process {

namespace {

// Whether the process of that `/proc` entry is in the group and has not
// ended. The state and the group follow the command name, which may itself
// hold blanks and parentheses.
bool live_member(const std::filesystem::path& entry, pid_t group) {
  std::ifstream in(entry / "stat");
  std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

std::optional<ProgramImage> program_image(pid_t pid) {
  const std::filesystem::path proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  auto executable = std::filesystem::read_symlink(proc / "exe", ec);
  if (ec) return std::nullopt;
  std::ifstream in(proc / "cmdline", std::ios::binary);
  if (!in) return std::nullopt;
  std::string arguments{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return ProgramImage{executable.string(), std::move(arguments)};
}

}  // namespace quelto_app_lib::infrastructure::process
