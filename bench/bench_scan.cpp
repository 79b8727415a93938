// Scans a generated workspace of 2,000 project folders of mixed kinds and,
// in the same run, lets `find` list the same marker files, so the two can be
// compared on the same machine and cache state. The goal: a warm scan within
// 1.5 times `find`, with memory bounded by the read caps (peak_rss_kb).
//
// Cold runs evict the file data of the workspace with posix_fadvise before
// each iteration; dropping the kernel's folder caches needs privileges a
// benchmark should not ask for, so folder listings stay cached.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "infrastructure/catalogue/folder_scan.hpp"
#include "infrastructure/process/spawn.hpp"

namespace {

namespace fs = std::filesystem;
namespace catalogue = quelto_app_lib::infrastructure::catalogue;
namespace process = quelto_app_lib::infrastructure::process;

constexpr int kProjects = 2000;

void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string padded(std::string text, std::size_t size) {
  while (text.size() < size) text += "\n# filler line to give the file a realistic size";
  return text;
}

// One folder of the given kind, with the files such a project usually holds.
void make_project(const fs::path& dir, int i) {
  switch (i % 8) {
    case 0:
    case 1:
      write(
          dir / "package.json",
          padded(
              R"({"name":"p","scripts":{"dev":"vite --port 5173","storybook":"storybook dev -p 6006","build":"vite build"},"dependencies":{"express":"4","swagger-ui-express":"5"},"devDependencies":{"vite":"5"}})",
              1500));
      write(dir / "README.md", padded("# project", 4000));
      write(dir / "src/index.ts", "export {};\n");
      write(dir / ".env", "PORT=3000\n");
      fs::create_directories(dir / "node_modules/vite");
      break;
    case 2:
      write(dir / "angular.json", padded("{}", 3000));
      write(dir / "package.json", R"({"scripts":{"start":"ng serve"}})");
      write(dir / "src/main.ts", "\n");
      fs::create_directories(dir / ".storybook");
      break;
    case 3:
      write(dir / "pom.xml", padded("<project><artifactId>spring-boot-starter-web</"
                                    "artifactId><artifactId>springdoc-openapi</artifactId>",
                                    6000));
      write(dir / "mvnw", "#!/bin/sh\n");
      write(dir / "src/main/resources/application.properties", "server.port=8081\n");
      write(dir / "CHANGELOG.md", "# changes\n");
      break;
    case 4:
      write(dir / "settings.gradle.kts", "rootProject.name = \"x\"\n");
      write(dir / "build.gradle.kts", padded("plugins { id(\"org.springframework.boot\") }", 3000));
      write(dir / "gradlew", "#!/bin/sh\n");
      write(dir / "src/main/resources/application.yml", "server:\n  port: 8082\n");
      break;
    case 5:
      write(dir / "Cargo.toml", "[package]\nname = \"x\"\n");
      write(dir / "src/main.rs", "fn main() {}\n");
      break;
    case 6:
      write(dir / "go.mod", "module x\n");
      write(dir / "main.go", "package main\n");
      write(dir / "docs/openapi.yaml", "openapi: 3.0.0\n");
      break;
    default:
      write(dir / "pubspec.yaml", "name: x\n");
      write(dir / "lib/main.dart", "void main() {}\n");
      break;
  }
}

class Workspace {
 public:
  Workspace() {
    const char* tmp = std::getenv("TMPDIR");
    m_root = fs::path(tmp && *tmp ? tmp : "/tmp") / fmt::format("quelto-bench-scan-{}", ::getpid());
    for (int i = 0; i < kProjects; ++i) make_project(m_root / fmt::format("project-{:04}", i), i);
    // Folders that are no projects, as a workspace usually has a few.
    for (int i = 0; i < 50; ++i) fs::create_directories(m_root / fmt::format("notes-{:02}/x", i));
    for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
      if (entry.is_regular_file()) m_files.push_back(entry.path());
    }
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }
  const fs::path& root() const { return m_root; }

  // Drops the cached data of every file of the workspace.
  void evict() const {
    for (const auto& file : m_files) {
      const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
  }

 private:
  fs::path m_root;
  std::vector<fs::path> m_files;
};

const Workspace& workspace() {
  static const Workspace instance;
  return instance;
}

void report_memory(benchmark::State& state) {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_kb"] = static_cast<double>(usage.ru_maxrss);
}

void scan_once(benchmark::State& state) {
  const auto result = catalogue::scan_projects(workspace().root().string());
  if (!result || result->projects.size() != kProjects) state.SkipWithError("scan missed projects");
  benchmark::DoNotOptimize(result);
}

void BM_ScanWarm(benchmark::State& state) {
  scan_once(state);  // fills the caches
  for (auto _ : state) scan_once(state);
  state.counters["projects_per_s"] =
      benchmark::Counter(static_cast<double>(kProjects), benchmark::Counter::kIsIterationInvariantRate);
  report_memory(state);
}

// Each iteration starts with the workspace's file data out of the cache.
template <class Step>
void run_cold(benchmark::State& state, Step step) {
  for (auto _ : state) {
    state.PauseTiming();
    workspace().evict();
    state.ResumeTiming();
    step(state);
  }
}

void BM_ScanColdData(benchmark::State& state) {
  run_cold(state, scan_once);
  report_memory(state);
}

// `find` listing the marker files detection looks for, one level down.
void find_markers(benchmark::State& state) {
  process::SpawnOptions options;
  options.argv = {"find",
                  workspace().root().string(),
                  "-mindepth",
                  "2",
                  "-maxdepth",
                  "2",
                  "(",
                  "-name",
                  "angular.json",
                  "-o",
                  "-name",
                  "pubspec.yaml",
                  "-o",
                  "-name",
                  "build.gradle.kts",
                  "-o",
                  "-name",
                  "build.gradle",
                  "-o",
                  "-name",
                  "settings.gradle.kts",
                  "-o",
                  "-name",
                  "settings.gradle",
                  "-o",
                  "-name",
                  "pom.xml",
                  "-o",
                  "-name",
                  "Cargo.toml",
                  "-o",
                  "-name",
                  "go.mod",
                  "-o",
                  "-name",
                  "package.json",
                  ")",
                  "-print"};
  const auto done = process::run(options);
  if (!done || !done->status.success()) state.SkipWithError("find failed");
}

void BM_FindWarm(benchmark::State& state) {
  find_markers(state);
  for (auto _ : state) find_markers(state);
}

void BM_FindColdData(benchmark::State& state) { run_cold(state, find_markers); }

BENCHMARK(BM_FindWarm)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ScanWarm)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FindColdData)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScanColdData)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
