/*
 * Tests the system_info probe in two ways. One runs a JSON request line through the command runner
 * with a controlled environment and reads its single reply line. The other calls probe_system
 * directly with its own os-release path and child time limit. SystemInfoTest puts its own bin
 * folder first on PATH, so a script named bash there decides the reported bash version. The checks
 * cover home from HOME or USERPROFILE, finding starship and oh-my-zsh under home, version parsing,
 * key order, and hung or failing children.
 */
#include "infrastructure/system_probe.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/json.hpp"
#include "support/test_env.hpp"

namespace {

using quelto_app_lib::Json;
using quelto_test::run_command_runner;
using quelto_test::TempDir;
using quelto_test::write_file;
using quelto_test::write_script;

// Runs one system_info request. A bare name such as HOME unsets that variable and NAME=value sets
// it, as the home tests show. Returns the ok member of the only reply line, or null when no line
// came back.
Json system_info(const std::vector<std::string>& env) {
  const auto result = run_command_runner({R"({"id":1,"cmd":"system_info","args":{}})"}, env);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.lines.size(), 1u);
  if (result.lines.empty()) return nullptr;
  return Json::parse(result.lines[0])["ok"];
}

// A bin folder holding stand-ins, put first on PATH; sh stays the real one.
class SystemInfoTest : public ::testing::Test {
 protected:
  TempDir dir;
  // The own bin folder goes first; /usr/bin and /bin follow so sh and other tools still resolve.
  std::string path() const { return (dir / "bin").string() + ":/usr/bin:/bin"; }
};

TEST_F(SystemInfoTest, HomeUnsetGivesNullAndStarshipSearchStartsAtRoot) {
  // With no home, the search path starts with "/.local/bin:"; a starship that
  // lives only there must not be found through the old home.
  write_script(dir / "home/.local/bin/starship", "exit 0\n");
  const auto info = system_info({"HOME", "USERPROFILE", "PATH=" + path()});
  // With HOME and USERPROFILE both unset, home is null rather than an empty string.
  EXPECT_TRUE(info["home"].is_null());
  EXPECT_FALSE(info["oh_my_zsh"].get<bool>());
  EXPECT_FALSE(info["starship"].get<bool>());
}

TEST_F(SystemInfoTest, EmptyHomeIsKeptAsEmptyText) {
  // An empty HOME is reported as "", distinct from an unset HOME, which gives null.
  const auto info = system_info({"HOME=", "PATH=" + path()});
  EXPECT_EQ(info["home"], "");
}

TEST_F(SystemInfoTest, UserProfileStandsInForHome) {
  // USERPROFILE is used when HOME is unset.
  const auto info = system_info({"HOME", "USERPROFILE=/somewhere", "PATH=" + path()});
  EXPECT_EQ(info["home"], "/somewhere");
}

TEST_F(SystemInfoTest, FindsStarshipAndOhMyZshUnderHome) {
  const auto home = dir / "home";
  write_script(home / ".local/bin/starship", "exit 0\n");
  write_file(home / ".oh-my-zsh/oh-my-zsh.sh", "");
  // A trailing slash on HOME must still find home/.local/bin/starship and
  // home/.oh-my-zsh/oh-my-zsh.sh.
  const auto info = system_info({"HOME=" + home.string() + "/", "PATH=" + path()});
  EXPECT_TRUE(info["starship"].get<bool>());
  EXPECT_TRUE(info["oh_my_zsh"].get<bool>());
}

TEST_F(SystemInfoTest, BashStandInsDecideTheVersion) {
  struct Case {
    std::string script;
    Json expected;
  };
  // The cases cover six outputs. "5.2.21(1)-release" gives 5.2.21, so the version stops at the
  // parenthesis, and "(1)" gives "". A nonzero exit gives null even when version text is present.
  // Leading bytes before " version 1.0" do not matter. The child sees LC_ALL=C. Output without
  // "version" gives null.
  const Case cases[] = {
      {"echo 'GNU bash, version 5.2.21(1)-release (x86_64-pc-linux-gnu)'\n", "5.2.21"},
      {"echo 'GNU bash, version (1)'\n", ""},
      {"echo 'GNU bash, version 5.2' ; exit 3\n", nullptr},
      {"printf '\\377\\376 version 1.0\\n'\n", "1.0"},
      {"[ \"$LC_ALL\" = C ] && echo 'version C-locale'\n", "C-locale"},
      {"echo nothing\n", nullptr},
  };
  for (const auto& c : cases) {
    write_script(dir / "bin/bash", c.script);
    const auto info = system_info({"PATH=" + path()});
    EXPECT_EQ(info["bash_version"], c.expected) << c.script;
    // Every case keeps all ten keys, whatever bash printed.
    EXPECT_EQ(info.size(), 10u);
  }
}

TEST_F(SystemInfoTest, KeysAreAllTenInOrder) {
  // PATH names a folder that does not exist, so no bash or zsh can be found; HOME is unset.
  const auto info = system_info({"HOME", "PATH=" + (dir / "empty").string()});
  std::vector<std::string> keys;
  for (const auto& [key, value] : info.items()) keys.push_back(key);
  // items() is compared in order, so the reply must keep this fixed key sequence.
  EXPECT_EQ(keys, (std::vector<std::string>{"app_version", "built_at", "os", "os_version", "arch", "home",
                                            "zsh", "oh_my_zsh", "starship", "bash_version"}));
  EXPECT_EQ(info["app_version"], "1.0.2");
  // The os and arch values match a Linux x86_64 host.
  EXPECT_EQ(info["os"], "linux");
  EXPECT_EQ(info["arch"], "x86_64");
  EXPECT_TRUE(info["bash_version"].is_null());
}

TEST(SystemProbe, HungChildIsKilledAndCountsAsAbsent) {
  TempDir dir;
  write_script(dir / "bin/bash", "sleep 30\n");
  write_file(dir / "os-release", "PRETTY_NAME=\"Test OS\"\n");
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  // probe_system searches the process's own PATH, so it is swapped in here and restored right
  // after the call.
  setenv("PATH", ((dir / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
  const auto started = std::chrono::steady_clock::now();
  const auto info = quelto_app_lib::infrastructure::system_probe::probe_system(
      "1.0.2", {.os_release = dir / "os-release", .child_limit = std::chrono::milliseconds(300)});
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(info.bash_version.has_value());
  // The os version is the PRETTY_NAME value with its quotes removed.
  EXPECT_EQ(info.os_version, "Test OS");
  // Not a timing goal: only that the 30 s child did not hold the call.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(SystemProbe, UnreadableOrInvalidReleaseFileGivesNull) {
  TempDir dir;
  write_file(dir / "bad", "PRETTY_NAME=\xff\n");
  // A release file with an unaccepted value and a missing file both give no os_version.
  for (const auto& path : {dir / "bad", dir / "missing"}) {
    const auto info = quelto_app_lib::infrastructure::system_probe::probe_system("1", {.os_release = path});
    EXPECT_FALSE(info.os_version.has_value()) << path;
  }
}

}  // namespace
