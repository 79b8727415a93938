#include "infrastructure/process/process_tree.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "infrastructure/catalogue/bounded_read.hpp"
#include "infrastructure/process/fd.hpp"

namespace quelto_app_lib::infrastructure::process {
namespace {

// The state and the numbers follow the command name, which may itself hold
// blanks and parentheses. A file that cannot be read means the process is
// gone: a file stream would report that by throwing on whatever thread looks.
std::optional<ProcessStat> parse_stat(pid_t pid, const std::filesystem::path& file) {
  constexpr std::size_t kLimit = 4096;
  auto read = catalogue::read_regular_file(file, kLimit, catalogue::BeyondLimit::ReadHead);
  if (!read) return std::nullopt;
  const std::string& stat = read->bytes;
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(name_end + 1));
  ProcessStat out;
  out.pid = pid;
  int terminal = 0;
  pid_t terminal_group = 0;
  unsigned flags = 0;
  unsigned long faults[4] = {};
  unsigned long times[2] = {};
  long child_times[2] = {};
  long priority = 0;
  long nice = 0;
  long threads = 0;
  long interval = 0;
  if (!(fields >> out.state >> out.parent >> out.group >> out.session >> terminal >> terminal_group >>
        flags >> faults[0] >> faults[1] >> faults[2] >> faults[3] >> times[0] >> times[1] >> child_times[0] >>
        child_times[1] >> priority >> nice >> threads >> interval >> out.start)) {
    return std::nullopt;
  }
  return out;
}

std::int64_t clock_us(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

}  // namespace

std::optional<ProcessStat> read_process(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  return parse_stat(pid, std::filesystem::path("/proc") / std::to_string(pid) / "stat");
}

std::optional<std::vector<ProcessStat>> list_processes() {
  std::vector<ProcessStat> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto stat = parse_stat(static_cast<pid_t>(std::stol(name)), it->path() / "stat")) {
      out.push_back(*stat);
    }
  }
  if (ec) return std::nullopt;
  return out;
}

std::vector<ProcessId> children_of(pid_t parent) {
  std::vector<ProcessId> out;
  for (const auto& process : list_processes().value_or(std::vector<ProcessStat>{})) {
    if (process.parent == parent && !process.ended()) out.push_back(id_of(process));
  }
  return out;
}

bool is_running(const ProcessId& process) {
  const auto stat = read_process(process.pid);
  return stat && stat->start == process.start && !stat->ended();
}

bool signal_process(const ProcessId& process, int signal) {
  // A process descriptor keeps the id from being given to another process
  // between the look and the signal; without one the gap is left.
  Fd handle(static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0)));
  if (!handle.valid() && errno != ENOSYS) return false;
  if (!is_running(process)) return false;
  if (handle.valid()) return ::syscall(SYS_pidfd_send_signal, handle.get(), signal, nullptr, 0) == 0;
  return ::kill(process.pid, signal) == 0;
}

StartWindow start_window(std::uint64_t start_ticks) {
  static const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  const std::int64_t tick_us = 1'000'000 / (ticks_per_second > 0 ? ticks_per_second : 100);
  // The start counts from boot, on the clock that goes on while suspended.
  const std::int64_t boot_us = clock_us(CLOCK_REALTIME) - clock_us(CLOCK_BOOTTIME);
  const auto earliest = boot_us + static_cast<std::int64_t>(start_ticks) * tick_us;
  return {earliest, earliest + tick_us};
}

}  // namespace quelto_app_lib::infrastructure::process
