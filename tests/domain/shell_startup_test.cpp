/*
 * Checks the shell startup text builders against golden files stored beside this source. The roots
 * tried contain a single quote, a blank and non-ASCII characters. Besides the byte-for-byte match,
 * each built file must have a fixed line count and no tab, the bash text no raw ESC and the zsh
 * text no raw BEL. It also checks escaping of the root for single quotes and the file names built
 * from a session id.
 */
#include "domain/shell_startup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace quelto_app_lib::domain::shell_startup;

// Reads in binary so line endings compare as stored. If the file cannot be opened, the expectation
// fails and the text read is empty.
std::string golden(const std::string& name) {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "golden" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct RootCase {
  std::string name;
  std::string root;
};

class StartupFiles : public testing::TestWithParam<RootCase> {};

TEST_P(StartupFiles, MatchGoldenTextByteForByte) {
  const auto& c = GetParam();
  const auto bash = bash_startup(c.root);
  const auto zsh = zshrc(c.root);
  EXPECT_EQ(bash, golden("bash_" + c.name + ".txt"));
  EXPECT_EQ(zsh, golden("zshrc_" + c.name + ".txt"));
  // Fixed counts, 23 lines for bash and 79 for zsh, make an added or dropped line show up here as
  // well as in the golden comparison.
  EXPECT_EQ(std::count(bash.begin(), bash.end(), '\n'), 23);
  EXPECT_EQ(std::count(zsh.begin(), zsh.end(), '\n'), 79);
  EXPECT_EQ(bash.find('\t'), std::string::npos);
  // The escapes stay two characters for the shell to expand.
  EXPECT_EQ(bash.find('\x1b'), std::string::npos);
  EXPECT_EQ(zsh.find('\x07'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Roots, StartupFiles,
                         testing::Values(RootCase{"quote", "/home/dev/o'brien"},
                                         RootCase{"blank", "/home/dev/my project"},
                                         RootCase{"non_ascii", "/home/dev/prøjekt-❯"}),
                         [](const auto& info) { return info.param.name; });

TEST(StartupFiles, StarshipConfigIsFixed) {
  EXPECT_EQ(starship_toml(), golden("starship.toml"));
  EXPECT_EQ(starship_toml().size(), 384u);
}

TEST(StartupFiles, RootEscapedForSingleQuotes) {
  // Each ' becomes '\'' — close the quote, add an escaped quote, reopen — so the root can sit
  // inside single quotes. Two quotes in a row are each replaced in turn.
  EXPECT_EQ(escape_root("/a/it's"), "/a/it'\\''s");
  EXPECT_EQ(escape_root("''"), "'\\'''\\''");
  EXPECT_EQ(escape_root("/plain path"), "/plain path");
}

// The rule works on characters, not bytes: é is two bytes and 😀 four, yet each gives one dash, and
// ../x gives three dashes.
TEST(FileSafeId, OneDashPerCharacterThatIsNotAnAsciiLetterOrDigit) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"shop::api", "shop--api"}, {"app::web", "app--web"}, {"Web2", "Web2"},
      {"é", "-"},                 {"a😀b", "a-b"},           {"my_app", "my-app"},
      {"", ""},                   {"../x", "---x"},
  };
  for (const auto& [id, safe] : cases) EXPECT_EQ(file_safe_id(id), safe) << id;
}

TEST(StartupNames, CarryTheSafeIdAndNeverClash) {
  EXPECT_TRUE(bash_file_name("app::web").starts_with("quelto-app--web-"));
  EXPECT_TRUE(bash_file_name("app::web").ends_with(".bashrc"));
  EXPECT_TRUE(zsh_folder_name("app::web").starts_with("quelto-zsh-app--web-"));
  // Same file-safe form, different sessions: different files.
  EXPECT_NE(bash_file_name("my-app"), bash_file_name("my_app"));
  EXPECT_NE(zsh_folder_name("my-app"), zsh_folder_name("my_app"));
  // Stable for one id, so a session finds its files again after a restart.
  EXPECT_EQ(zsh_folder_name("my-app"), zsh_folder_name("my-app"));
  EXPECT_EQ(startup_key("x").find('/'), std::string::npos);
  // An id far too long for a file name still gives a short, distinct name.
  const std::string long_id(5000, 'a');
  // A 5000-byte id is cut down: the bash name keeps the first 64 characters and adds a suffix that
  // differs when the id differs past that point.
  EXPECT_LT(zsh_folder_name(long_id).size(), 128u);
  EXPECT_TRUE(bash_file_name(long_id).starts_with("quelto-" + std::string(64, 'a') + "-"));
  EXPECT_NE(bash_file_name(long_id), bash_file_name(long_id + "b"));
}

}  // namespace
