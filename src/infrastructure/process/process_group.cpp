#include "infrastructure/process/process_group.hpp"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "infrastructure/catalogue/bounded_read.hpp"
#include "infrastructure/process/process_tree.hpp"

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

}  // namespace

bool group_alive(pid_t group) {
  if (group <= 0) return false;
  if (::kill(-group, 0) != 0 && errno != EPERM) return false;
  // Members that have ended wait to be reaped by whoever adopted them, which
  // may take its time: they do not count. When the list cannot be read
  // through, the group counts as alive, as the signal check found it.
  const auto processes = list_processes();
  if (!processes) return true;
  return std::ranges::any_of(*processes,
                             [&](const ProcessStat& p) { return p.group == group && !p.ended(); });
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
