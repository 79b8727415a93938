/*
 * Tests terminal::prepare_shell, which writes per-session shell startup files under a given
 * temporary folder and returns the argv and environment to launch. Given a zsh path, it makes a
 * private folder holding .zshrc and starship.toml and points ZDOTDIR at it. With no zsh, it writes
 * one bash rc file and passes it with --rcfile. The tests compare file contents with the domain
 * shell_startup generators and read permission bits through lstat. They also plant open folders,
 * other-owner folders and symlinks, and check that the function refuses or replaces them instead
 * of writing through them.
 */
#include "infrastructure/terminal/startup_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "domain/shell_startup.hpp"
#include "support/test_env.hpp"

namespace {

namespace terminal = quelto_app_lib::infrastructure::terminal;
namespace startup = quelto_app_lib::domain::shell_startup;
namespace fs = std::filesystem;
using quelto_test::TempDir;

// Binary mode keeps the comparison byte for byte against the generator output.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// lstat reports a symlink's own mode, not its target's, so a planted link is never mistaken for
// the real file.
unsigned mode_of(const fs::path& path) {
  struct stat st{};
  ::lstat(path.c_str(), &st);
  // The 07777 mask keeps permission, setuid, setgid and sticky bits and drops the file-type bits,
  // so a private folder compares as plain 0700.
  return st.st_mode & 07777;
}

// A zsh path selects the zsh launch; std::nullopt in its place selects bash.
const std::optional<std::string> kZsh = std::string("/usr/bin/zsh");

TEST(PrepareShell, ZshFilesInAPrivateFolder) {
  TempDir tmp;
  const auto launch = terminal::prepare_shell(tmp.path(), "app::web", "/w/app", kZsh);
  ASSERT_TRUE(launch) << launch.error();
  // The folder name comes from zsh_folder_name, so the test derives the session's path the same
  // way prepare_shell does.
  const auto folder = tmp.path() / startup::zsh_folder_name("app::web");
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / ".zshrc"), 0600u);
  EXPECT_EQ(mode_of(folder / "starship.toml"), 0600u);
  EXPECT_EQ(read(folder / ".zshrc"), startup::zshrc("/w/app"));
  EXPECT_EQ(read(folder / "starship.toml"), startup::starship_toml());
  // zsh gets only -i because it finds its startup files through ZDOTDIR.
  EXPECT_EQ(launch->argv, (std::vector<std::string>{"/usr/bin/zsh", "-i"}));
  using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;
  // Environment is an ordered list of pairs, so TERM must come before ZDOTDIR.
  EXPECT_EQ(launch->environment,
            (Env{{"TERM", "xterm-256color"}, {"ZDOTDIR", folder.string()}}));
}

TEST(PrepareShell, BashFileAndCommandLine) {
  TempDir tmp;
  const auto launch = terminal::prepare_shell(tmp.path(), "app::web", "/w/app", std::nullopt);
  ASSERT_TRUE(launch) << launch.error();
  const auto file = tmp.path() / startup::bash_file_name("app::web");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(read(file), startup::bash_startup("/w/app"));
  // --noprofile keeps login profile files from running, so only the written rc file sets up the
  // shell.
  EXPECT_EQ(launch->argv,
            (std::vector<std::string>{"/bin/bash", "--noprofile", "--rcfile", file.string(), "-i"}));
  // Bash gets its file on the command line, so it needs one variable where zsh needs two.
  EXPECT_EQ(launch->environment.size(), 1u);
}

TEST(PrepareShell, RewritesOwnFilesAndKeepsSessionsApart) {
  TempDir tmp;
  ASSERT_TRUE(terminal::prepare_shell(tmp.path(), "my-app", "/w/one", kZsh));
  // my-app and my_app must map to different names, otherwise the second call would overwrite the
  // first session's files.
  ASSERT_TRUE(terminal::prepare_shell(tmp.path(), "my_app", "/w/two", kZsh));
  // Calling again for my-app rewrites its .zshrc with /w/three, while my_app keeps /w/two.
  ASSERT_TRUE(terminal::prepare_shell(tmp.path(), "my-app", "/w/three", kZsh));
  EXPECT_EQ(read(tmp.path() / startup::zsh_folder_name("my-app") / ".zshrc"),
            startup::zshrc("/w/three"));
  EXPECT_EQ(read(tmp.path() / startup::zsh_folder_name("my_app") / ".zshrc"),
            startup::zshrc("/w/two"));
  ASSERT_TRUE(terminal::prepare_shell(tmp.path(), "my-app", "/w/one", std::nullopt));
  ASSERT_TRUE(terminal::prepare_shell(tmp.path(), "my_app", "/w/two", std::nullopt));
  // The bash file for the same session is also rewritten for the latest call.
  EXPECT_EQ(read(tmp.path() / startup::bash_file_name("my-app")), startup::bash_startup("/w/one"));
}

TEST(PrepareShell, RefusesAFolderThatIsNotPrivate) {
  TempDir tmp;
  const auto folder = tmp.path() / startup::zsh_folder_name("s");
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0755);
  auto launch = terminal::prepare_shell(tmp.path(), "s", "/w", kZsh);
  ASSERT_FALSE(launch);
  // The error names the full folder path, and the open 0755 folder is left unused.
  EXPECT_EQ(launch.error(), folder.string() + " is not a private folder of this user");
  EXPECT_FALSE(fs::exists(folder / ".zshrc"));

  // Another user's folder, even a private one.
  ::chmod(folder.c_str(), 0700);
  // Only root can chown to another uid, so the owner check runs only as root; it shows that mode
  // 0700 alone is not enough.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(terminal::prepare_shell(tmp.path(), "s", "/w", kZsh));
  }

  // A link to a private folder.
  const auto other = tmp.path() / "elsewhere";
  fs::create_directory(other);
  ::chmod(other.c_str(), 0700);
  const auto linked = tmp.path() / startup::zsh_folder_name("t");
  // The session folder name is a symlink to a 0700 folder; it is refused and nothing lands in the
  // target.
  fs::create_directory_symlink(other, linked);
  EXPECT_FALSE(terminal::prepare_shell(tmp.path(), "t", "/w", kZsh));
  EXPECT_FALSE(fs::exists(other / ".zshrc"));
}

TEST(PrepareShell, NeverWritesThroughALink) {
  TempDir tmp;
  const auto victim = tmp.path() / "victim";
  quelto_test::write_file(victim, "keep");
  // A planted link where the bash file goes.
  const auto file = tmp.path() / startup::bash_file_name("s");
  fs::create_symlink(victim, file);
  // The planted link at the bash file's place does not make the call fail.
  ASSERT_TRUE(terminal::prepare_shell(tmp.path(), "s", "/w", std::nullopt));
  EXPECT_EQ(read(victim), "keep");
  // The link is replaced by a regular file holding the startup text, and the victim keeps its
  // content.
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(read(file), startup::bash_startup("/w"));

  // And inside the zsh folder.
  ASSERT_TRUE(terminal::prepare_shell(tmp.path(), "z", "/w", kZsh));
  const auto zshrc = tmp.path() / startup::zsh_folder_name("z") / ".zshrc";
  fs::remove(zshrc);
  // A link placed inside an accepted zsh folder is replaced the same way on the next call.
  fs::create_symlink(victim, zshrc);
  ASSERT_TRUE(terminal::prepare_shell(tmp.path(), "z", "/w", kZsh));
  EXPECT_EQ(read(victim), "keep");
  EXPECT_EQ(read(zshrc), startup::zshrc("/w"));
}

TEST(PrepareShell, UnusableTemporaryFolderIsAnError) {
  TempDir tmp;
  // TempDir supports operator/ as well as path().
  quelto_test::write_file(tmp / "file", "x");
  const auto below_file = tmp / "file" / "sub";
  // No folder can be made below a regular file, so both the zsh and the bash paths fail.
  EXPECT_FALSE(terminal::prepare_shell(below_file, "s", "/w", kZsh));
  const auto bash = terminal::prepare_shell(below_file, "s", "/w", std::nullopt);
  ASSERT_FALSE(bash);
  // The bash error carries the system's Not a directory text.
  EXPECT_NE(bash.error().find("Not a directory"), std::string::npos) << bash.error();
}

}  // namespace
