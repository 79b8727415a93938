/*
 * Tests the editor launcher and the helper that words its failures. editor_exit_error turns a
 * command and an exit code into a message built on the command's first word. launch_editor checks
 * the folder, then the command, runs the command in the shell named by SHELL with the folder as a
 * separate argument, and watches it for a while so a quick failure can be reported. For each test
 * the fixture points HOME at a temporary directory and SHELL at /bin/bash, then restores both. It
 * also writes a script that records its arguments in a file the test reads back.
 */
#include "infrastructure/docs/editor.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/children.hpp"
#include "support/test_env.hpp"

namespace {

namespace fs = std::filesystem;
namespace docs = quelto_app_lib::infrastructure::docs;
using namespace std::chrono_literals;
using quelto_test::TempDir;

TEST(EditorExitError, NamesTheFirstWord) {
  const struct {
    const char* command;
    int code;
    std::optional<std::string> error;
  } cases[] = {
      {"code", 0, std::nullopt},
      {"code --new-window", 127, "Could not find `code`. Check the editor command in Settings."},
      {"false", 1, "`false` exited with code 1"},
      {"  zed\t--wait ", 255, "`zed` exited with code 255"},
      {"subl\u00a0-n", 2, "`subl` exited with code 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(docs::editor_exit_error(c.command, c.code), c.error) << c.command;
}

class LaunchEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "SHELL"}) {
      const char* value = std::getenv(name);
      // An unset variable is saved as nullopt, so TearDown can unset it again instead of leaving
      // an empty value behind.
      m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", m_home.path().c_str(), 1);
    ::setenv("SHELL", "/bin/bash", 1);
    // The folder name contains a space, so any test that gets it back in one piece shows it was
    // not split into words.
    fs::create_directories(m_folder);
    // Writes its arguments, one a line, where the test can read them.
    quelto_test::write_script(m_dir / "record.sh",
                              fmt::format("printf '%s\\n' \"$@\" > '{}'\n", m_record.string()));
  }
  void TearDown() override {
    for (const auto& [name, value] : m_saved) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

  // Uses a 1500ms watch window polled every 20ms. The failing commands in these tests end inside
  // that window.
  std::expected<void, std::string> launch(const std::string& command) {
    return docs::launch_editor(m_folder.string(), command, {.watch = 1500ms, .poll = 20ms});
  }
  std::string recorded() const {
    std::ifstream in(m_record);
    // Reads the whole record file; if the file does not exist, the result is an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempDir m_home;
  TempDir m_dir;
  fs::path m_folder = m_dir / "my app";
  fs::path m_record = m_dir / "record.txt";
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(LaunchEditor, ChecksTheFolderFirstThenTheCommand) {
  quelto_test::write_file(m_dir / "file.txt", "x");
  const auto file = (m_dir / "file.txt").string();
  // The folder is checked before the command, so a blank command on a file path still reports the
  // folder. A relative missing path is quoted back exactly as given.
  EXPECT_EQ(docs::launch_editor(file, "  "), std::unexpected(file + " is not a folder"));
  EXPECT_EQ(docs::launch_editor("relative/missing", "code"),
            std::unexpected(std::string("relative/missing is not a folder")));
  EXPECT_EQ(launch(" \t "), std::unexpected(std::string("Set an editor command in Settings")));
}

TEST_F(LaunchEditor, PassesTheFolderAsOneArgument) {
  const auto record = (m_dir / "record.sh").string();
  // Surrounding spaces are trimmed. The command's own arguments come first and the folder arrives
  // last, on one line, despite the space in "my app".
  ASSERT_TRUE(launch("  " + record + " --new-window  ").has_value());
  EXPECT_EQ(recorded(), "--new-window\n" + m_folder.string() + "\n");

  // A folder name is never read as shell text.
  for (const std::string name : {"a$(touch pwned)b", "a\"; touch pwned; \"b", "a`touch pwned`b", "it's"}) {
    // Each name holds shell syntax. The recorded argument must match it byte for byte, and no
    // pwned file may appear in the folder or its parent.
    const auto folder = m_dir / name;
    fs::create_directories(folder);
    ASSERT_TRUE(docs::launch_editor(folder.string(), record).has_value()) << name;
    EXPECT_EQ(recorded(), folder.string() + "\n");
    EXPECT_FALSE(fs::exists(folder / "pwned") || fs::exists(m_dir / "pwned")) << name;
  }
}

TEST_F(LaunchEditor, RunsTheCommandInTheUsersLoginShell) {
  const auto out = (m_dir / "shell.txt").string();
  // The command text runs in the shell, with $0 set to quelto, in the folder.
  ASSERT_TRUE(launch(fmt::format("echo \"$0 $(readlink /proc/$$/exe) $PWD\" > '{}'; true", out)).has_value());
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  // /bin/bash is canonicalised because /proc/$$/exe names the resolved binary, not a link to it.
  EXPECT_EQ(line, "quelto " + fs::canonical("/bin/bash").string() + " " + m_folder.string());
}

TEST_F(LaunchEditor, FallsBackToShWithoutAUsableShell) {
  const auto out = (m_dir / "shell.txt").string();
  const auto sh = fs::canonical("/bin/sh").string();
  // Unset, empty and whitespace-only SHELL values all fall back to /bin/sh.
  for (const std::optional<std::string>& shell :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>(" \t")}) {
    if (shell)
      ::setenv("SHELL", shell->c_str(), 1);
    else
      ::unsetenv("SHELL");
    ASSERT_TRUE(launch(fmt::format("readlink /proc/$$/exe > '{}'; true", out)).has_value());
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, sh);
  }
  ::setenv("SHELL", (m_dir / "no-such-shell").c_str(), 1);
  // A SHELL that names a missing file does not fall back to /bin/sh. It fails to start, and the
  // error carries the system's error text.
  EXPECT_EQ(launch("code"),
            std::unexpected(std::string("Could not start the editor: No such file or directory")));
}

TEST_F(LaunchEditor, ReportsACommandThatFailsAtOnce) {
  const struct {
    std::string command;
    std::string error;
  } cases[] = {
      {"quelto-no-such-editor --wait",
       "Could not find `quelto-no-such-editor`. Check the editor command in Settings."},
      {"false", "`false` exited with code 1"},
      {"exit 3;", "`exit` exited with code 3"},
      {"kill -KILL $$;", "`kill` was stopped"},
  };
  // Each command ends inside the watch window. An unknown name gives the shell's 127, and other
  // exit codes are quoted with the first word. A command killed by a signal is reported as
  // stopped, with no code.
  for (const auto& c : cases) EXPECT_EQ(launch(c.command), std::unexpected(c.error)) << c.command;
}

TEST_F(LaunchEditor, LeavesARunningEditorToAWaiter) {
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(
      docs::launch_editor(m_folder.string(), "sleep 0.6;", {.watch = 200ms, .poll = 20ms}).has_value());
  // The call returns once the 200ms watch ends, long before the 600ms sleep finishes, and leaves
  // the shell running.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 600ms);
  // Once it ends, its waiter reaps it.
  EXPECT_TRUE(quelto_test::children_all_reaped());
}

}  // namespace
