/*
 * Checks real_path_allowing_missing, which resolves links along a path while keeping any tail that
 * does not exist yet, and is_within, which compares whole path parts. The cases cover a linked
 * folder, .. after a link, a dangling relative link, a link to /, missing folders, a part under a
 * regular file and a link to itself.
 */
#include "infrastructure/files/real_path.hpp"

#include <gtest/gtest.h>

#include "support/test_env.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quelto_app_lib::infrastructure::files;

TEST(RealPath, FollowsLinksAndKeepsAMissingTail) {
  quelto_test::TempDir tmp;
  // The root is canonical so expected paths match results even when the temporary folder lies
  // under a link.
  const auto root = fs::canonical(tmp.path());
  fs::create_directories(root / "a/b");
  fs::create_directory_symlink("a/b", root / "ab");
  fs::create_symlink("../missing/x", root / "a/dangling");
  fs::create_symlink("/", root / "slash");
  fs::create_symlink("loop", root / "loop");
  quelto_test::write_file(root / "file", "");

  struct Case {
    fs::path path;
    fs::path real;
  };
  const Case cases[] = {
      {root / "a/b", root / "a/b"},
      {root / "ab/c.env", root / "a/b/c.env"},
      {root / "ab/../x", root / "a/x"},  // ".." after a link leaves the link's target
      {root / "a/dangling", root / "missing/x"},
      {root / "slash/etc", "/etc"},
      {root / "new/deeper/f", root / "new/deeper/f"},
      {root / "file/below", root / "file/below"},
  };
  for (const auto& c : cases) {
    const auto real = real_path_allowing_missing(c.path);
    ASSERT_TRUE(real) << c.path;
    EXPECT_EQ(*real, c.real) << c.path;
  }
  // A link to itself ends with too_many_symbolic_link_levels instead of looping.
  const auto loop = real_path_allowing_missing(root / "loop");
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error(), std::errc::too_many_symbolic_link_levels);
}

TEST(IsWithin, ComparesWholeParts) {
  EXPECT_TRUE(is_within("/w/app", "/w/app"));
  EXPECT_TRUE(is_within("/w/app/.env", "/w/app"));
  EXPECT_TRUE(is_within("/w/app/x", "/"));
  // Matching is by whole parts: /w/app2 is not within /w/app, while a path counts as within
  // itself.
  EXPECT_FALSE(is_within("/w/app2/.env", "/w/app"));
  EXPECT_FALSE(is_within("/w", "/w/app"));
}

}  // namespace
