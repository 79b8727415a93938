/*
 * Tests StoreService, which keeps named JSON stores in a data folder. load reads a file, get and
 * set work on its top-level keys, and save writes it back. The checks cover pretty output in
 * insertion order, mode 0600, no leftover temporary file, setting an unparsable file aside,
 * refusing unreadable files, and names that would leave the folder.
 */
#include "platform/store_service.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/test_env.hpp"

namespace {

using quelto_app_lib::Json;
using quelto_app_lib::platform::StoreService;
using quelto_test::TempDir;
using quelto_test::write_file;

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(StoreService, SavesPrettyJsonInInsertionOrderAndReadsItBack) {
  TempDir dir;
  {
    StoreService store(dir.path());
    // A missing file loads as null, and a missing key reads as null.
    EXPECT_EQ(store.load("workspaces.bin").value(), nullptr);
    EXPECT_EQ(store.get("workspaces.bin", "workspaces_list").value(), nullptr);
    store.set("workspaces.bin", "zeta", 1);
    store.set("workspaces.bin", "alpha", Json{{"b", 1}, {"a", 2}});
    ASSERT_TRUE(store.save("workspaces.bin").has_value());
  }
  // Two-space indentation, keys in the order they were set, and no trailing newline.
  EXPECT_EQ(read(dir / "workspaces.bin"), "{\n  \"zeta\": 1,\n  \"alpha\": {\n    \"b\": 1,\n    \"a\": 2\n  }\n}");
  struct stat st{};
  ::stat((dir / "workspaces.bin").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A fresh instance has to read the saved file from disk.
  StoreService again(dir.path());
  EXPECT_EQ(again.get("workspaces.bin", "alpha").value(), (Json{{"b", 1}, {"a", 2}}));
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(StoreService, UnreadableFileIsKeptAsideNotOverwritten) {
  // Text that does not parse and a top-level array are both treated as unreadable.
  for (const std::string content : {"{not json", "[1,2]", "\xff\xfe"}) {
    TempDir dir;
    write_file(dir / "workspaces.bin", content);
    StoreService store(dir.path());
    const auto loaded = store.load("workspaces.bin");
    ASSERT_TRUE(loaded.has_value());
    // load reports where the copy of the bad file was kept under kept_aside.
    const std::string aside = (*loaded)["kept_aside"];
    EXPECT_EQ(read(aside), content);
    store.set("workspaces.bin", "k", true);
    ASSERT_TRUE(store.save("workspaces.bin").has_value());
    // Saving new content leaves the kept copy unchanged.
    EXPECT_EQ(read(aside), content);
  }
}

TEST(StoreService, AFileThatCannotBeReadIsRefusedAndLeftAlone) {
  TempDir dir;
  // A folder in place of the file cannot be read as a store.
  std::filesystem::create_directories(dir / "workspaces.bin" / "inside");
  StoreService store(dir.path());
  const auto loaded = store.load("workspaces.bin");
  ASSERT_FALSE(loaded.has_value());
  EXPECT_NE(loaded.error().find("Could not read"), std::string::npos) << loaded.error();
  // After a failed load, set and save are refused, and the folder is left in place.
  EXPECT_FALSE(store.set("workspaces.bin", "k", 1).has_value());
  EXPECT_FALSE(store.save("workspaces.bin").has_value());
  EXPECT_TRUE(std::filesystem::exists(dir / "workspaces.bin" / "inside"));
}

TEST(StoreService, NamesCannotLeaveTheDataFolder) {
  TempDir dir;
  StoreService store(dir.path());
  // Parent steps, absolute paths, separators, a leading dot, the empty name and a newline are all
  // refused by both load and save.
  for (const char* name : {"../x.bin", "/etc/passwd", "a/b", ".hidden", "", "..", "x\ny"}) {
    EXPECT_FALSE(store.load(name).has_value()) << name;
    EXPECT_FALSE(store.save(name).has_value()) << name;
  }
}

}  // namespace
