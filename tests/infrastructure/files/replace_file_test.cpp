/*
 * Checks replace_file, which writes new content over a file. The file keeps its mode and no
 * temporary file remains beside it. A new file gets the mode the umask allows, and a hard-linked
 * name sees the new bytes. A read-only file or a folder is refused with the matching errc and left
 * as it was.
 */
#include "infrastructure/files/replace_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/test_env.hpp"

namespace {

namespace fs = std::filesystem;
using quelto_app_lib::infrastructure::files::replace_file;
using quelto_test::TempDir;
using quelto_test::write_file;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Masks off the file type and keeps the permission bits together with setuid, setgid and sticky.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Counts folder entries, which proves no temporary file was left beside the target.
std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ReplaceFile, KeepsTheModeAndLeavesNoTemporaryFile) {
  TempDir dir;
  const auto file = dir / ".env";
  write_file(file, "old\n");
  ::chmod(file.c_str(), 0640);
  ASSERT_TRUE(replace_file(file, "new\n"));
  EXPECT_EQ(read(file), "new\n");
  EXPECT_EQ(mode_of(file), 0640u);
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(ReplaceFile, NewFileGetsTheDefaultMode) {
  TempDir dir;
  // With umask 022 the new file is expected at 0644. The old mask is restored right after the
  // call.
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(replace_file(dir / "new.env", "x"));
  ::umask(mask);
  EXPECT_EQ(read(dir / "new.env"), "x");
  EXPECT_EQ(mode_of(dir / "new.env"), 0644u);
}

TEST(ReplaceFile, HardLinkedFileIsWrittenInPlace) {
  TempDir dir;
  write_file(dir / "a", "old");
  fs::create_hard_link(dir / "a", dir / "b");
  ASSERT_TRUE(replace_file(dir / "a", "new"));
  // b shares its data with a, so b reading "new" shows the file was rewritten in place rather than
  // replaced by a new file.
  EXPECT_EQ(read(dir / "b"), "new");
}

TEST(ReplaceFile, RefusesWhatAPlainWriteWould) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write read-only files";
  TempDir dir;
  write_file(dir / "ro", "old");
  ::chmod((dir / "ro").c_str(), 0444);
  // The read-only file is refused with permission_denied and keeps its old content.
  const auto result = replace_file(dir / "ro", "new");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), std::errc::permission_denied);
  EXPECT_EQ(read(dir / "ro"), "old");
}

TEST(ReplaceFile, FolderIsNoFile) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  const auto result = replace_file(dir / "sub", "x");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), std::errc::is_a_directory);
  // The folder is still the only entry, so nothing was left behind.
  EXPECT_EQ(entries(dir.path()), 1u);
}

}  // namespace
