// Reading a large repository's state against git's own `git status`, listing
// the branches of a repository with many of them, and the memory kept by
// many reads of a repository whose branch has an upstream.
//
// Generates its repositories under TMPDIR (about 100,000 small files) and
// removes them at the end. Goal: read_git_status within the wall time of
// `git status --porcelain` on the same repository (ReadProjectGitVsGitStatus
// prints the ratio). GitStatusPorcelain's CPU column counts only this process,
// not git's; compare the Time column.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "infrastructure/git/branch_readers.hpp"
#include "infrastructure/git/git_library.hpp"
#include "infrastructure/git/repository.hpp"
#include "infrastructure/git/repository_status.hpp"
#include "infrastructure/git/switch_planner.hpp"
#include "infrastructure/process/spawn.hpp"

namespace {

namespace fs = std::filesystem;
namespace git = quelto_app_lib::infrastructure::git;
namespace process = quelto_app_lib::infrastructure::process;

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kBranches = 5000;

fs::path g_big;       // 100,000 tracked files, a few changes
fs::path g_branches;  // 5,000 local and 5,000 origin branches, one file each
fs::path g_packed;    // the same branches in packed-refs, as after a clone or gc
fs::path g_tracking;  // a clone whose main tracks origin/main

process::Completed must_run(const fs::path& where, std::vector<std::string> argv,
                            std::optional<std::string> input = std::nullopt) {
  process::SpawnOptions options;
  options.argv = std::move(argv);
  options.working_dir = where;
  options.input = std::move(input);
  options.environment = {{"GIT_AUTHOR_NAME", "Bench"},
                         {"GIT_AUTHOR_EMAIL", "bench@example.invalid"},
                         {"GIT_AUTHOR_DATE", "1577836800 +0000"},
                         {"GIT_COMMITTER_NAME", "Bench"},
                         {"GIT_COMMITTER_EMAIL", "bench@example.invalid"},
                         {"GIT_COMMITTER_DATE", "1577836800 +0000"}};
  auto done = process::run(options);
  if (!done || !done->status.success()) {
    std::fprintf(stderr, "setup step %s failed: %s\n", options.argv[1].c_str(),
                 done ? done->err.c_str() : done.error().c_str());
    std::exit(1);
  }
  return std::move(*done);
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void make_big_repository(const fs::path& repo) {
  fs::create_directories(repo);
  must_run(repo, {"git", "init", "-q", "-b", "main"});
  // Files older than the index, so no entry is racily clean and both tools
  // trust the index's timestamps as they would in a settled checkout.
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (int d = 0; d < kFolders; ++d) {
    const auto folder = repo / fmt::format("src/m{:04}", d);
    fs::create_directories(folder);
    for (int f = 0; f < kFilesPerFolder; ++f) {
      const auto file = folder / fmt::format("f{:03}.ts", f);
      write(file, fmt::format("export const v{}_{} = {};\n", d, f, d * f));
      fs::last_write_time(file, past);
    }
  }
  must_run(repo, {"git", "add", "-A"});
  must_run(repo, {"git", "commit", "-q", "-m", "generated"});
  write(repo / "src/m0999/f000.ts", "changed\n");
  write(repo / "src/m0500/f050.ts", "changed\n");
  write(repo / "untracked.txt", "new\n");
  must_run(repo, {"git", "status", "--porcelain"});
}

void make_branch_repository(const fs::path& repo, bool packed) {
  fs::create_directories(repo);
  must_run(repo, {"git", "init", "-q", "-b", "main"});
  write(repo / "README.md", "x\n");
  must_run(repo, {"git", "add", "-A"});
  must_run(repo, {"git", "commit", "-q", "-m", "first"});
  std::string updates;
  for (int i = 0; i < kBranches; ++i) {
    updates += fmt::format("create refs/heads/feature/b{:05} HEAD\n", i);
    updates += fmt::format("create refs/remotes/origin/feature/b{:05} HEAD\n", i);
  }
  must_run(repo, {"git", "update-ref", "--stdin"}, updates);
  if (packed) must_run(repo, {"git", "pack-refs", "--all"});
}

void make_tracking_clone(const fs::path& root) {
  const auto seed = root / "seed";
  fs::create_directories(seed);
  must_run(seed, {"git", "init", "-q", "-b", "main"});
  write(seed / "README.md", "x\n");
  must_run(seed, {"git", "add", "-A"});
  must_run(seed, {"git", "commit", "-q", "-m", "first"});
  must_run(root, {"git", "clone", "-q", "--bare", seed.string(), (root / "origin.git").string()});
  must_run(root, {"git", "clone", "-q", (root / "origin.git").string(), g_tracking.string()});
  write(g_tracking / "mine.txt", "mine\n");
  must_run(g_tracking, {"git", "add", "-A"});
  must_run(g_tracking, {"git", "commit", "-q", "-m", "mine"});
}

// Resident memory of this process, in bytes.
double resident_bytes() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// Growth of resident memory over `calls` calls of `step`, after a few to warm up.
template <class Step>
double growth_over(int calls, Step step) {
  for (int i = 0; i < 50; ++i) step();
  const double before = resident_bytes();
  for (int i = 0; i < calls; ++i) step();
  return resident_bytes() - before;
}

// read_project_git on a branch with an upstream, against libgit2's own
// upstream lookup on the same branch (the path it used to take, which leaks in
// the libgit2 1.5 series). Goal: at most 5 MB growth over 5,000 reads.
void ReadProjectGitMemory(benchmark::State& state) {
  constexpr int kReads = 5000;
  constexpr int kLookups = 1000;
  for (auto _ : state) {
    const double ours =
        growth_over(kReads, [] { benchmark::DoNotOptimize(git::read_git_status(g_tracking)); });
    const auto repository = git::open_repository(g_tracking);
    git::Reference branch;
    if (!repository || git_repository_head(branch.out(), repository->get()) != 0) std::exit(1);
    const double theirs = growth_over(kLookups, [&] {
      git::Reference upstream;
      benchmark::DoNotOptimize(git_branch_upstream(upstream.out(), branch.get()));
    });
    state.counters["reads"] = kReads;
    state.counters["growth_MB"] = ours / 1e6;
    state.counters["KiB_per_read"] = ours / 1024.0 / kReads;
    state.counters["libgit2_KiB_per_lookup"] = theirs / 1024.0 / kLookups;
    state.counters["ratio"] = (ours / kReads) / std::max(theirs / kLookups, 1.0);
  }
}

void ReadProjectGit(benchmark::State& state, const char* folder) {
  for (auto _ : state) benchmark::DoNotOptimize(git::read_git_status(g_big / folder));
}

double seconds_of(const auto& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median_of(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// read_project_git and `git status --porcelain` on the same repository, taking
// turns so that other work on the machine weighs on both alike. Printed: the
// median wall times, their ratio (goal: at most 1.0) and its spread (max - min
// of the per-round ratios over the median).
void ReadProjectGitVsGitStatus(benchmark::State& state, const char* folder) {
  constexpr int kRounds = 11;
  for (auto _ : state) {
    std::vector<double> ours, theirs, ratios;
    for (int round = 0; round < kRounds; ++round) {
      ours.push_back(seconds_of([&] { benchmark::DoNotOptimize(git::read_git_status(g_big / folder)); }));
      theirs.push_back(seconds_of([] { must_run(g_big, {"git", "status", "--porcelain"}); }));
      ratios.push_back(ours.back() / theirs.back());
    }
    const double ratio = median_of(ratios);
    state.SetIterationTime(median_of(ours));
    state.counters["rounds"] = kRounds;
    state.counters["read_project_git_ms"] = median_of(ours) * 1e3;
    state.counters["git_status_ms"] = median_of(theirs) * 1e3;
    state.counters["ratio"] = ratio;
    state.counters["ratio_spread"] =
        (*std::ranges::max_element(ratios) - *std::ranges::min_element(ratios)) / ratio;
  }
}

void GitStatusPorcelain(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(must_run(g_big, {"git", "status", "--porcelain"}));
}

void ListGitBranches(benchmark::State& state, const fs::path* repo) {
  for (auto _ : state) benchmark::DoNotOptimize(git::collect_branch_list(*repo));
}

void PlanBranchSwitch(benchmark::State& state, const fs::path* repo) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(git::compute_switch_plan(*repo, "feature/b02500", git::Fetch::Skip));
  }
}

}  // namespace

BENCHMARK(ReadProjectGitMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadProjectGit, repository_root, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadProjectGit, clean_subfolder, "src/m0001")->Unit(benchmark::kMillisecond);
BENCHMARK(GitStatusPorcelain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadProjectGitVsGitStatus, repository_root, "")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadProjectGitVsGitStatus, clean_subfolder, "src/m0001")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ListGitBranches, loose_refs, &g_branches)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ListGitBranches, packed_refs, &g_packed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlanBranchSwitch, loose_refs, &g_branches)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlanBranchSwitch, packed_refs, &g_packed)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quelto-bench-git-XXXXXX";
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  // Keep the user's git configuration out of both sides of the comparison.
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  git::init_git_library();

  benchmark::Initialize(&argc, argv);
  g_big = root / "big";
  g_branches = root / "branches";
  g_packed = root / "packed";
  g_tracking = root / "tracking";
  std::fprintf(stderr, "generating repositories in %s ...\n", root.c_str());
  make_big_repository(g_big);
  make_branch_repository(g_branches, false);
  make_branch_repository(g_packed, true);
  make_tracking_clone(root);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
