// Renders the Markdown text on standard input as HTML on standard output, for
// one document. The only argument is the CPU time the render may take, in
// milliseconds; past it the kernel ends the process with SIGPROF, which is how
// the application tells a render that was given up. A process per render lets
// renders run side by side, which the Markdown library cannot do in threads.
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "infrastructure/docs/markdown_html.hpp"

namespace {

bool read_all(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long limit_ms = 0;
  const std::string_view limit = argc == 2 ? argv[1] : "";
  const auto parsed = std::from_chars(limit.data(), limit.data() + limit.size(), limit_ms);
  if (limit.empty() || parsed.ec != std::errc() || parsed.ptr != limit.data() + limit.size() ||
      limit_ms <= 0) {
    std::fputs("usage: quelto-markdown CPU_MILLISECONDS < markdown > html\n", stderr);
    return 2;
  }
  // Counts this process's own CPU time, so a busy machine does not shorten it.
  itimerval timer{};
  timer.it_value.tv_sec = limit_ms / 1000;
  timer.it_value.tv_usec = (limit_ms % 1000) * 1000;
  if (::setitimer(ITIMER_PROF, &timer, nullptr) != 0) return 3;

  std::string markdown;
  if (!read_all(STDIN_FILENO, markdown)) return 4;
  const std::string html = quelto_app_lib::infrastructure::docs::markdown_to_html(markdown);
  return write_all(STDOUT_FILENO, html) ? 0 : 5;
}
