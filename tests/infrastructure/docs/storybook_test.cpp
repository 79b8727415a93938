#include "infrastructure/docs/storybook.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "support/children.hpp"
#include "support/loopback_listener.hpp"
#include "support/test_env.hpp"

namespace {

namespace docs = quelto_app_lib::infrastructure::docs;
namespace process = quelto_app_lib::infrastructure::process;
using namespace std::chrono_literals;
using quelto_test::TempDir;

// A "--" separator goes before the flag only when run is followed by a script name. "npm run"
// alone and direct calls get the bare flag. An existing --no-open is not doubled, but
// --no-open-browser does not count as one.
TEST(StorybookCommandLine, AddsNoOpenOnce) {
  const struct {
    const char* command;
    const char* line;
  } cases[] = {
      {"npm run storybook", "npm run storybook -- --no-open"},
      {"yarn run storybook -p 6006", "yarn run storybook -p 6006 -- --no-open"},
      {"npx storybook dev --port 6006", "npx storybook dev --port 6006 --no-open"},
      {"npm run storybook -- --no-open", "npm run storybook -- --no-open"},
      {"storybook dev --no-open-browser", "storybook dev --no-open-browser"},
      {"pnpm storybook", "pnpm storybook --no-open"},
      {"npm run", "npm run --no-open"},
  };
  for (const auto& c : cases) EXPECT_EQ(docs::storybook_command_line(c.command), c.line);
}

// Feeds the reader through a pipe in pieces, as a server's writes arrive.
std::optional<std::string> read_pieces(const std::vector<std::string>& pieces) {
  // O_CLOEXEC keeps both pipe ends out of any child process started while the test runs.
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  auto slot = std::make_shared<docs::UrlSlot>();
  // The 2ms pause between writes makes each piece likely to arrive in its own read, which
  // exercises line reassembly.
  std::thread writer([&] {
    for (const auto& piece : pieces) {
      EXPECT_EQ(::write(fds[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      std::this_thread::sleep_for(2ms);
    }
    ::close(fds[1]);
  });
  // Blocks on this thread until the writer closes its end. The slot then holds the latest local
  // URL found, or nullopt.
  docs::read_storybook_output(slot, process::Fd(fds[0]));
  writer.join();
  return slot->url;
}

TEST(ReadStorybookOutput, RebuildsLinesAcrossReads) {
  const struct {
    std::vector<std::string> pieces;
    std::optional<std::string> url;
  } cases[] = {
      {{"Local: http://loc", "alhost:6006/", "\r\nNetwork: http://10.0.0.2:6006/\n"},
       "http://localhost:6006/"},
      // The latest local address wins.
      {{"http://localhost:1/\nhttp://127.0.0.1:2/\n"}, "http://127.0.0.1:2/"},
      // The last line may end with the stream.
      {{"starting\n", "http://localhost:6006"}, "http://localhost:6006/"},
      // A line that is not UTF-8 is passed over and reading goes on.
      {{"bad \xFF http://localhost:1/\n", "good http://localhost:2/\n"}, "http://localhost:2/"},
      // A line with no end in sight is dropped, the next one is read.
      {{std::string(70'000, 'x'), std::string(70'000, 'y') + " http://localhost:1/\n",
        "http://localhost:3/\n"},
       "http://localhost:3/"},
      {{"no address\n\n\n"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_pieces(c.pieces), c.url);
}

// A stand-in for a project's Storybook tool; its first argument picks how it
// behaves, its second is the port. It records each start and what it was given.
constexpr const char* kStandIn = R"(dir=$(dirname "$0")
echo "$*" >> "$dir/starts"
echo "$BROWSER" > "$dir/browser"
pwd > "$dir/cwd"
readlink /proc/self/fd/0 > "$dir/stdin"
case "$1" in
  local) echo "  Local:            http://localhost:$2/"
         echo "  On your network:  http://192.168.1.10:$2/" ;;
  network) echo "  On your network:  http://192.168.1.10:$2/" ;;
  stderr) echo "Storybook started on => http://127.0.0.1:$2/" >&2 ;;
  never) ;;
  fail) echo "Error: Cannot find module 'storybook'" >&2; exit 1 ;;
  late) sleep 1; echo "http://localhost:$2/" ;;
  slow) sleep 0.3; echo "http://localhost:$2/" ;;
  quit) sleep 0.4; exit 0 ;;
  flood) yes 'webpack building 42%' | head -n 60000
         yes 'warning: something' | head -n 60000 >&2
         head -c 200000 /dev/zero | tr '\0' 'z'; echo
         printf 'bad \377 line\n'
         echo "Local: http://localhost:$2/" ;;
esac
exec sleep 30
)";

class StartStorybook : public ::testing::Test {
 protected:
  void SetUp() override {
    m_old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", m_home.path().c_str(), 1);
    quelto_test::write_script(m_dir / "storybook.sh", kStandIn);
    // The test's own name is the registry key, so servers from different tests never share an
    // entry.
    m_project_id = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    // The servers are never stopped by the code under test; stop them here.
    auto& registry = docs::StorybookRegistry::instance();
    auto lock = registry.lock();
    if (auto* entry = registry.find(lock, m_project_id)) ::kill(-entry->child->pid(), SIGKILL);
    registry.remove_storybook(lock, m_project_id);
    ::setenv("HOME", m_old_home.c_str(), 1);
  }

  std::string command(const std::string& mode) const {
    return fmt::format("/bin/sh {} {} {}", (m_dir / "storybook.sh").string(), mode, m_port);
  }
  std::expected<std::string, std::string> start(const std::string& mode,
                                                std::chrono::milliseconds wait = 5000ms) {
    // Short probe and pause values keep each test quick. wait defaults to 5000ms and is lowered
    // where a test expects a timeout.
    return docs::start_storybook(m_project_id, m_dir.path().string(), command(mode), m_port,
                                 {.probe = 200ms, .wait = wait, .pause = 50ms});
  }
  std::vector<std::string> starts() const {
    std::ifstream in(m_dir / "starts");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string read(const char* name) const {
    std::ifstream in(m_dir / name);
    std::string line;
    std::getline(in, line);
    return line;
  }

  TempDir m_home;
  TempDir m_dir;
  std::string m_old_home;
  std::string m_project_id;
  // Each fixture gets its own unused port, so one test's listener or server does not answer
  // another.
  std::uint16_t m_port = quelto_test::unused_port();
};

TEST_F(StartStorybook, AnswersAnOpenPortWithoutStartingAnything) {
  quelto_test::LoopbackListener listener(m_port);
  EXPECT_EQ(start("local"), fmt::format("http://127.0.0.1:{}", m_port));
  EXPECT_TRUE(starts().empty());
}

TEST_F(StartStorybook, TakesTheLocalAddressFromTheBanner) {
  EXPECT_EQ(start("local"), fmt::format("http://localhost:{}/", m_port));
  EXPECT_EQ(starts(), std::vector<std::string>{fmt::format("local {} --no-open", m_port)});
  // The child sees BROWSER set to none and runs in the project folder given to start_storybook.
  EXPECT_EQ(read("browser"), "none");
  EXPECT_EQ(read("cwd"), m_dir.path().string());
}

TEST_F(StartStorybook, NeverReadsTheApplicationsStandardInput) {
  // The application's own standard input is a pipe here, as it may be when a
  // launcher or a test harness talks to it.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(ends[0], STDIN_FILENO);
  const auto url = start("local");
  ::dup2(saved, STDIN_FILENO);
  for (const int fd : {saved, ends[0], ends[1]}) ::close(fd);
  EXPECT_EQ(url, fmt::format("http://localhost:{}/", m_port));
  // The child's standard input is /dev/null, not the inherited pipe.
  EXPECT_EQ(read("stdin"), "/dev/null");
}

TEST_F(StartStorybook, ReadsStandardErrorToo) {
  EXPECT_EQ(start("stderr"), fmt::format("http://127.0.0.1:{}/", m_port));
}

TEST_F(StartStorybook, FindsAServerThatPrintsOnlyANetworkAddressByItsPort) {
  std::unique_ptr<quelto_test::LoopbackListener> listener;
  std::thread opener([&] {
    std::this_thread::sleep_for(400ms);
    listener = std::make_unique<quelto_test::LoopbackListener>(m_port);
  });
  const auto url = start("network");
  opener.join();
  EXPECT_EQ(url, fmt::format("http://127.0.0.1:{}", m_port));
}

TEST_F(StartStorybook, ReportsAServerThatEndsAndStartsAfreshNextTime) {
  // A server that exits is not kept, so the second call runs the command again and two starts are
  // recorded.
  EXPECT_EQ(start("fail"), std::unexpected(std::string("Storybook stopped before it was ready")));
  EXPECT_EQ(start("fail"), std::unexpected(std::string("Storybook stopped before it was ready")));
  EXPECT_EQ(starts().size(), 2u);
  // Both ended servers are reaped once their readers see the pipes close.
  EXPECT_TRUE(quelto_test::children_all_reaped());
}

TEST_F(StartStorybook, KeepsASlowServerAndWaitsOnItAgain) {
  // A 300ms wait on a server that prints after a second fails, but the child stays registered. The
  // next call, despite asking for local mode, reuses it and reads its late banner.
  EXPECT_EQ(start("late", 300ms), std::unexpected(std::string("Storybook did not start")));
  // The second call reuses the running server instead of starting another.
  EXPECT_EQ(start("local"), fmt::format("http://localhost:{}/", m_port));
  EXPECT_EQ(starts().size(), 1u);
}

TEST_F(StartStorybook, NeverWaitsLongerThanItsLimit) {
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(start("never", 500ms), std::unexpected(std::string("Storybook did not start")));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
}

TEST_F(StartStorybook, ReapsAServerThatEndsAfterTheWait) {
  // The quit server exits at about 0.4 seconds, after the 100ms wait has already returned, and
  // must still be reaped.
  EXPECT_EQ(start("quit", 100ms), std::unexpected(std::string("Storybook did not start")));
  EXPECT_TRUE(quelto_test::children_all_reaped());
}

TEST_F(StartStorybook, DrainsAFloodBeforeTheAddress) {
  // Before the address, the flood writes 120,000 lines across both streams, a 200,000-byte line
  // and a non-UTF-8 line. The address must still be found within 10s.
  EXPECT_EQ(start("flood", 10s), fmt::format("http://localhost:{}/", m_port));
}

TEST_F(StartStorybook, SharesOneServerBetweenConcurrentCalls) {
  // Both calls start at once in slow mode, which prints after 0.3 seconds. One server serves both
  // calls, and only one start is recorded.
  auto first = std::async(std::launch::async, [&] { return start("slow"); });
  auto second = std::async(std::launch::async, [&] { return start("slow"); });
  const auto expected = fmt::format("http://localhost:{}/", m_port);
  EXPECT_EQ(first.get(), expected);
  EXPECT_EQ(second.get(), expected);
  EXPECT_EQ(starts().size(), 1u);
}

TEST_F(StartStorybook, AnswersTheSystemTextWhenBashCannotStart) {
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", m_dir.path().c_str(), 1);
  // With PATH pointed at a directory that holds no bash, the shell cannot start. The error is the
  // system's text, and the registry keeps no entry.
  const auto url = start("local");
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(url, std::unexpected(std::string("No such file or directory")));
  auto& registry = docs::StorybookRegistry::instance();
  auto lock = registry.lock();
  EXPECT_EQ(registry.find(lock, m_project_id), nullptr);
}

}  // namespace
