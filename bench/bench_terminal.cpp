// Terminal throughput: a command printing 200 MB in a real session, from the
// shell's output to the events that reach the headless sink, against reading
// the same output from a bare pseudo-terminal with no parsing (wall time and
// CPU per read); and the cost per byte of the mark parser and of the event.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "domain/shell_marks.hpp"
#include "domain/terminal_output.hpp"
#include "infrastructure/ports.hpp"
#include "infrastructure/process/child_watch.hpp"
#include "infrastructure/pty_manager.hpp"
#include "infrastructure/running.hpp"
#include "infrastructure/runs.hpp"
#include "infrastructure/terminal/output_event.hpp"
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

// One pty-output event of a read through the headless sink: the payload's
// JSON text, the event line and the sink's call.
void EmitOutputEvent(benchmark::State& state) {
  long sunk = 0;
  quelto_app_lib::platform::HeadlessApp app(
      "0.0.0", [&sunk](std::string line) { sunk += static_cast<long>(line.size()); });
  std::string payload;
  per_byte(state, [&](const std::string& chunk) {
    infra::terminal::write_output_payload(payload, "bench", chunk);
    app.emit_json("pty-output", payload);
    return sunk;
  });
}
BENCHMARK(EmitOutputEvent);

// The same event as a JSON value written by the JSON library, as before.
void EmitOutputEventAsJsonValue(benchmark::State& state) {
  long sunk = 0;
  quelto_app_lib::platform::HeadlessApp app(
      "0.0.0", [&sunk](std::string line) { sunk += static_cast<long>(line.size()); });
  per_byte(state, [&](const std::string& chunk) {
    quelto_app_lib::Json payload = quelto_app_lib::Json::object();
    payload["project_id"] = "bench";
    payload["data"] = chunk;
    app.emit("pty-output", std::move(payload));
    return sunk;
  });
}
BENCHMARK(EmitOutputEventAsJsonValue);

// CPU seconds of this process so far (all its threads; children not).
double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One run: wall and CPU seconds, bytes and reads (or output events).
struct Run {
  double seconds = 0;
  double cpu = 0;
  long bytes = 0;
  long reads = 0;
};

// The producer's whole output read from a bare pseudo-terminal, 1024 bytes
// at a time as the session reader does, with nothing done with it.
Run bare_run() {
  auto pty = infra::terminal::PseudoTerminal::open({80, 24});
  auto reader = pty->duplicate();
  infra::process::SpawnOptions options;
  options.argv = {"/bin/sh", "-c", kProducer};
  const auto start = Clock::now();
  const double cpu_start = cpu_seconds();
  const auto pid = infra::process::start_in_terminal(options, pty->slave_path());
  auto watch = *infra::process::ChildWatch::open(*pid);
  Run run;
  char buffer[1024];
  for (;;) {
    const auto n = ::read(reader->get(), buffer, sizeof buffer);
    if (n > 0) {
      run.bytes += n;
      ++run.reads;
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
    pollfd pfd{reader->get(), POLLIN, 0};
    ::poll(&pfd, 1, -1);
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu = cpu_seconds() - cpu_start;
  watch.reap();
  return run;
}

// Counts what reaches the sink and tells when the run has ended.
struct Sink {
  std::mutex mutex;
  std::condition_variable changed;
  long event_bytes = 0;
  long output_events = 0;
  bool prompt = false;
  bool exited = false;

  void take(const std::string& line) {
    std::lock_guard lock(mutex);
    event_bytes += static_cast<long>(line.size());
    if (line.starts_with("{\"event\":\"pty-output\"")) ++output_events;
    // Only the changes wake the waiting thread: a wake-up per event would
    // cost the reader more than the events themselves.
    const bool was_waiting_for_prompt = !prompt;
    prompt = true;
    if (line.starts_with("{\"event\":\"project-exited\"")) exited = true;
    if (was_waiting_for_prompt || exited) changed.notify_all();
  }
};

// From typing the command into a live session to its project-exited event,
// every byte of output passed through the reader and the sink. Its reads are
// the output events (one per read with text).
Run session_run() {
  auto* sink = new Sink;  // the reader thread outlives this function
  auto* app =
      new quelto_app_lib::platform::HeadlessApp("0.0.0", [sink](std::string line) { sink->take(line); });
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
  long events_before = 0, bytes_before = 0;
  {
    std::unique_lock lock(sink->mutex);
    sink->changed.wait(lock, [&] { return sink->prompt; });
  }
  // The prompt's own events settle before the count starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    std::lock_guard lock(sink->mutex);
    events_before = sink->output_events;
    bytes_before = sink->event_bytes;
  }
  const auto start = Clock::now();
  const double cpu_start = cpu_seconds();
  const auto entry = infra::runs::launch_project(*app, *pty, *app->states().get<infra::ports::PortBook>(),
                                                 *app->states().get<infra::running::RunningSessions>(),
                                                 {.session_id = "bench",
                                                  .project_name = "bench",
                                                  .project_kind = "Node",
                                                  .command = kProducer + " # build",
                                                  .path = root,
                                                  .preferred = 0});
  if (!entry) std::exit(1);
  std::unique_lock lock(sink->mutex);
  sink->changed.wait(lock, [&] { return sink->exited; });
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu = cpu_seconds() - cpu_start;
  run.reads = sink->output_events - events_before;
  run.bytes = sink->event_bytes - bytes_before;
  return run;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// Bare and session runs take turns, so that other work on the machine weighs
// on both alike. Printed: the medians over the rounds of wall-clock MB/s and
// of CPU microseconds per read (the session's: per read and its event through
// to the sink), their ratios, and the spread of the CPU ratio (max - min over
// the median). Goal: cpu_ratio at most 1.5.
void TerminalThroughput(benchmark::State& state) {
  constexpr int kRounds = 5;
  for (auto _ : state) {
    std::vector<double> bare_mbps, session_mbps, bare_us, session_us, cpu_ratio;
    double session_seconds = 0;
    for (int round = 0; round < kRounds; ++round) {
      const auto bare = bare_run();
      const auto session = session_run();
      const double mb = static_cast<double>(bare.bytes) / 1e6;
      bare_mbps.push_back(mb / bare.seconds);
      session_mbps.push_back(mb / session.seconds);
      bare_us.push_back(bare.cpu * 1e6 / static_cast<double>(bare.reads));
      session_us.push_back(session.cpu * 1e6 / static_cast<double>(session.reads));
      cpu_ratio.push_back(session_us.back() / bare_us.back());
      session_seconds += session.seconds;
    }
    state.SetIterationTime(session_seconds / kRounds);
    state.counters["rounds"] = kRounds;
    state.counters["bare_MBps"] = median(bare_mbps);
    state.counters["session_MBps"] = median(session_mbps);
    state.counters["bare_cpu_us_per_read"] = median(bare_us);
    state.counters["session_cpu_us_per_read"] = median(session_us);
    const double ratio = median(cpu_ratio);
    state.counters["cpu_ratio"] = ratio;
    state.counters["cpu_ratio_spread"] =
        (*std::ranges::max_element(cpu_ratio) - *std::ranges::min_element(cpu_ratio)) / ratio;
  }
}
BENCHMARK(TerminalThroughput)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
