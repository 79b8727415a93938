/*
 * Checks that launch_project undoes its bookkeeping when starting a project in a missing folder
 * fails. For a dev command and a build command alike, it must return the errno text, leave no run
 * phase for the session, empty the PortBook and add no terminal session. TMPDIR points at a
 * temporary folder for the length of the test.
 */
#include "infrastructure/runs.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/headless_app.hpp"
#include "support/test_env.hpp"

namespace {

namespace infra = quelto_app_lib::infrastructure;
using infra::ports::PortEntry;

// The temporary folder of this process, for the start-up files, while it lives.
class TemporaryFolderOverride {
 public:
  // Saves any earlier value so that the destructor can restore it, or unset TMPDIR if there was
  // none.
  explicit TemporaryFolderOverride(const std::string& path) {
    if (const char* old = std::getenv("TMPDIR")) m_old = old;
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~TemporaryFolderOverride() {
    if (m_old) {
      ::setenv("TMPDIR", m_old->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  // Empty when TMPDIR was unset at construction.
  std::optional<std::string> m_old;
};

TEST(LaunchProject, FailedStartDropsTheBookingAndTheRunRecord) {
  quelto_test::TempDir tmp;
  const TemporaryFolderOverride override(tmp.path().string());
  quelto_app_lib::platform::HeadlessApp app("0.0.0", [](std::string) {});
  infra::pty_manager::PtyState pty;
  pty.set_shell_search(infra::pty_manager::ShellSearch::BashOnly);
  infra::ports::PortBook book;
  infra::running::RunningSessions running;

  for (const std::string command : {"npm start", "npm run build"}) {
    // An entry of an earlier dev run goes too, whatever this command is.
    book.with_entries([](auto& entries) {
      entries["s"] = PortEntry{.project_id = "s", .project_name = "Shop", .port = 4000,
                               .preferred = 4000, .moved = false, .listening = false,
                               .command = "npm start"};
    });
    infra::runs::RunRequest request{.session_id = "s", .project_name = "Shop",
                                    .project_kind = "Node", .command = command,
                                    .path = (tmp.path() / "missing").string(), .preferred = 4000};
    const auto entry = infra::runs::launch_project(app, pty, book, running, request);
    ASSERT_FALSE(entry) << command;
    EXPECT_EQ(entry.error(), "No such file or directory");
    EXPECT_EQ(running.phase("s"), std::nullopt);
    // with_entries returns what the lambda returns, which lets the check read the map's emptiness.
    EXPECT_TRUE(book.with_entries([](auto& entries) { return entries.empty(); }));
    EXPECT_FALSE(pty.contains("s"));
  }
}

}  // namespace
