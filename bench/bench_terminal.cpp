// Terminal throughput: a command printing 200 MB in a real session, from the
// shell's output to the events that reach the headless sink, against reading
// the same output from a bare pseudo-terminal with no parsing; and the cost
// per byte of the mark parser and of the whole per-read step.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "domain/shell_marks.hpp"
#include "domain/terminal_output.hpp"
#include "infrastructure/ports.hpp"
#include "infrastructure/process/child_watch.hpp"
#include "infrastructure/pty_manager.hpp"
#include "infrastructure/running.hpp"
#include "infrastructure/runs.hpp"
#include "infrastructure/terminal/pseudo_terminal.hpp"
#include "lib/states.hpp"
#include "platform/headless_app.hpp"

namespace {

namespace infra = quelto_app_lib::infrastructure;
using Clock = std::chrono::steady_clock;

constexpr long kBytes = 200L * 1024 * 1024;
const std::string kProducer =
    "yes 'compiled src/app/feature/component.ts in 12 ms, 3 warnings: see the log' | head -c " +
    std::to_string(kBytes);

// Output like a dev server's: lines of text, now and then a pair of marks.
std::string sample_chunk() {
  std::string chunk;
  while (chunk.size() < 1024) {
    chunk += "\x1b[32m[vite]\x1b[0m hmr update /src/app.tsx, /src/styles.css (x3) ✓\r\n";
    if (chunk.size() % 5 == 0) chunk += "\x1b]133;D;0\x07\x1b]133;C\x07";
  }
  chunk.resize(1024);
  return chunk;
}

// Runs `step` on the chunk for every iteration and reports its cost per byte.
template <class Step>
void per_byte(benchmark::State& state, Step step) {
  const auto chunk = sample_chunk();
  const auto start = Clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(step(chunk));
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  const double bytes = static_cast<double>(state.iterations() * chunk.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["ns_per_byte"] = ns / bytes;
}

void ParseShellMarks(benchmark::State& state) {
  per_byte(state, [](const std::string& chunk) {
    return quelto_app_lib::domain::shell_marks::parse_shell_marks(chunk);
  });
}
BENCHMARK(ParseShellMarks);

// Marks, pending tails and UTF-8 decoding: all a read costs before its event.
void FeedTerminalOutput(benchmark::State& state) {
  quelto_app_lib::domain::terminal_output::TerminalOutput output;
  per_byte(state, [&](const std::string& chunk) { return output.feed(chunk); });
}
BENCHMARK(FeedTerminalOutput);

// One pty-output event of a read through the headless sink: the payload,
// its JSON text and the sink's call.
void EmitOutputEvent(benchmark::State& state) {
  long sunk = 0;
  quelto_app_lib::platform::HeadlessApp app("0.0.0", [&sunk](std::string line) {
    sunk += static_cast<long>(line.size());
  });
  per_byte(state, [&](const std::string& chunk) {
    quelto_app_lib::Json payload = quelto_app_lib::Json::object();
    payload["project_id"] = "bench";
    payload["data"] = chunk;
    app.emit("pty-output", std::move(payload));
    return sunk;
  });
}
BENCHMARK(EmitOutputEvent);

// Seconds to read the producer's whole output from a bare pseudo-terminal,
// 1024 bytes at a time as the session reader does; and how many bytes came.
std::pair<double, long> bare_run() {
  auto pty = infra::terminal::PseudoTerminal::open({80, 24});
  auto reader = pty->duplicate();
  infra::process::SpawnOptions options;
  options.argv = {"/bin/sh", "-c", kProducer};
  const auto start = Clock::now();
  const auto pid = infra::process::start_in_terminal(options, pty->slave_path());
  auto watch = *infra::process::ChildWatch::open(*pid);
  long total = 0;
  char buffer[1024];
  for (;;) {
    const auto n = ::read(reader->get(), buffer, sizeof buffer);
    if (n > 0) {
      total += n;
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
    pollfd pfd{reader->get(), POLLIN, 0};
    ::poll(&pfd, 1, -1);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  watch.reap();
  return {seconds, total};
}

// Counts what reaches the sink and tells when the run has ended.
struct Sink {
  std::mutex mutex;
  std::condition_variable changed;
  long event_bytes = 0;
  bool prompt = false;
  bool exited = false;

  void take(const std::string& line) {
    std::lock_guard lock(mutex);
    event_bytes += static_cast<long>(line.size());
    // Only the changes wake the waiting thread: a wake-up per event would
    // cost the reader more than the events themselves.
    const bool was_waiting_for_prompt = !prompt;
    prompt = true;
    if (line.starts_with("{\"event\":\"project-exited\"")) exited = true;
    if (was_waiting_for_prompt || exited) changed.notify_all();
  }
};

// Seconds from typing the command into a live session to its project-exited
// event, every byte of output passed through the reader and the sink.
double session_run() {
  auto* sink = new Sink;  // the reader thread outlives this function
  auto* app = new quelto_app_lib::platform::HeadlessApp(
      "0.0.0", [sink](std::string line) { sink->take(line); });
  quelto_app_lib::register_states(app->states());
  auto pty = app->states().get<infra::pty_manager::PtyState>();
  pty->set_shell_search(infra::pty_manager::ShellSearch::BashOnly);
  // The session's start-up files go to a folder of the benchmark's own.
  static const std::string root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quelto-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::exit(1);
    ::setenv("TMPDIR", pattern.c_str(), 1);
    return pattern;
  }();
  if (auto opened = infra::pty_manager::ensure_session(*app, *pty, "bench", root); !opened) {
    std::fprintf(stderr, "cannot open a session: %s\n", opened.error().c_str());
    std::exit(1);
  }
  {
    std::unique_lock lock(sink->mutex);
    sink->changed.wait(lock, [&] { return sink->prompt; });
  }
  const auto start = Clock::now();
  const auto entry = infra::runs::launch_project(
      *app, *pty, *app->states().get<infra::ports::PortBook>(),
      *app->states().get<infra::running::RunningSessions>(),
      {.session_id = "bench", .project_name = "bench", .project_kind = "Node",
       .command = kProducer + " # build", .path = root, .preferred = 0});
  if (!entry) std::exit(1);
  std::unique_lock lock(sink->mutex);
  sink->changed.wait(lock, [&] { return sink->exited; });
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Bare and session runs take turns; the best of each counts, so that other
// work on the machine weighs on both alike.
void TerminalThroughput(benchmark::State& state) {
  constexpr int kRounds = 3;
  for (auto _ : state) {
    double bare_seconds = 1e9, session_seconds = 1e9;
    long bytes = 0;
    for (int round = 0; round < kRounds; ++round) {
      const auto [seconds, count] = bare_run();
      bare_seconds = std::min(bare_seconds, seconds);
      bytes = count;
      session_seconds = std::min(session_seconds, session_run());
    }
    state.SetIterationTime(session_seconds);
    const double mb = static_cast<double>(bytes) / 1e6;
    state.counters["bare_MBps"] = mb / bare_seconds;
    state.counters["session_MBps"] = mb / session_seconds;
    state.counters["ratio"] = bare_seconds / session_seconds;
    state.SetBytesProcessed(bytes);
  }
}
BENCHMARK(TerminalThroughput)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
