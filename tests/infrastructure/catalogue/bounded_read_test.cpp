/*
 * Tests the bounded file readers on real temporary trees. One case table drives read_first_file
 * through missing, linked, folder, FIFO, invalid UTF-8 and size-limit candidates. Direct checks
 * cover how read_text_capped cuts text and replaces bad bytes, and how read_regular_file's two
 * over-limit modes differ.
 */
#include "infrastructure/catalogue/bounded_read.hpp"

#include <gtest/gtest.h>

#include "support/fixture_tree.hpp"

namespace {

using namespace quelto_app_lib::infrastructure::catalogue;
using quelto_test::FixtureEntry;

// The bytes the capped reader puts in place of each invalid or cut sequence; the big-file check
// adds its size to the expected length.
const std::string kReplacement = "\xEF\xBF\xBD";

// One fixture tree and the text read_first_file must return for it; nullopt means no candidate was
// usable.
struct FirstFileCase {
  std::string name;
  std::vector<FixtureEntry> files;
  std::optional<std::string> text;
};

TEST(BoundedRead, ReadFirstFileTakesTheFirstUsableBuildFile) {
  // Exactly kBuildFileLimit bytes; one more byte makes the file oversized, which returns empty
  // text and stops the search before "b" is tried.
  const std::string at_limit(kBuildFileLimit, 'a');
  const FirstFileCase cases[] = {
      {"first name wins", {{"a", "A"}, {"b", "B"}}, "A"},
      {"missing is passed over", {{"b", "B"}}, "B"},
      {"folder is passed over", {{"a/", ""}, {"b", "B"}}, "B"},
      {"dangling link is passed over", {{"a", "->nowhere"}, {"b", "B"}}, "B"},
      {"link to a file is followed", {{"a", "->b"}, {"b", "B"}}, "B"},
      {"invalid UTF-8 is passed over", {{"a", "\xFF"}, {"b", "B"}}, "B"},
      {"FIFO is passed over", {{"a", "|fifo"}, {"b", "B"}}, "B"},
      {"oversized counts as empty and ends the search", {{"a", at_limit + "a"}, {"b", "B"}}, ""},
      {"exactly the limit is read", {{"a", at_limit}, {"b", "B"}}, at_limit},
      {"NUL is valid UTF-8", {{"a", std::string("x\0y", 3)}}, std::string("x\0y", 3)},
      {"nothing usable", {{"b/", ""}}, std::nullopt},
  };
  // Candidate names in priority order, so "a" is always tried before "b".
  const std::string_view names[] = {"a", "b"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh temporary folder per case keeps one case's files out of the next.
    quelto_test::TempDir dir;
    quelto_test::make_tree(dir.path(), c.files);
    EXPECT_EQ(read_first_file(dir.path().string(), names), c.text);
  }
}

TEST(BoundedRead, TextCappedUsesTheHeadAndReplacesInvalidBytes) {
  quelto_test::TempDir dir;
  // A two-byte character cut by the cap becomes U+FFFD.
  quelto_test::make_tree(dir.path(), {{"big", std::string(kTextCap - 1, 'x') + "\xC3\xA9tail"},
                                      {"bad",
                                       "a\xFF"
                                       "b"},
                                      {"fifo", "|fifo"},
                                      {"folder/", ""}});
  // The cap falls inside the two-byte character after kTextCap - 1 'x' bytes, so the head is those
  // x's plus one replacement, and the tail is dropped.
  const auto big = read_text_capped(dir / "big");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->size(), kTextCap - 1 + kReplacement.size());
  EXPECT_TRUE(big->ends_with("x" + kReplacement));
  EXPECT_EQ(read_text_capped(dir / "bad"), "a" + kReplacement + "b");
  EXPECT_EQ(read_text_capped(dir / "fifo"), std::nullopt);  // returns at once, no writer needed
  EXPECT_EQ(read_text_capped(dir / "folder"), std::nullopt);
  EXPECT_EQ(read_text_capped(dir / "missing"), std::nullopt);
}

// On a 10-byte file with limit 4, ReadHead keeps "0123" and Skip keeps nothing, but both flag
// over_limit; a limit equal to the size reads everything unflagged.
TEST(BoundedRead, RegularFileReaderStopsAtTheLimit) {
  quelto_test::TempDir dir;
  quelto_test::make_tree(dir.path(), {{"f", "0123456789"}});
  const auto head = read_regular_file(dir / "f", 4, BeyondLimit::ReadHead);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->bytes, "0123");
  EXPECT_TRUE(head->over_limit);
  const auto skipped = read_regular_file(dir / "f", 4, BeyondLimit::Skip);
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->bytes, "");
  EXPECT_TRUE(skipped->over_limit);
  const auto whole = read_regular_file(dir / "f", 10, BeyondLimit::Skip);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->bytes, "0123456789");
  EXPECT_FALSE(whole->over_limit);
}

}  // namespace
