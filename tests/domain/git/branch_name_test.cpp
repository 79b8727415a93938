/*
 * Checks is_valid_branch_name against a table of names, each paired with whether it must be
 * accepted; the parameterized suite runs one test per row and prints the name when a row fails.
 */
#include "domain/git/branch_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using quelto_app_lib::domain::git::is_valid_branch_name;

struct NameCase {
  std::string name;
  bool valid;
};

class BranchName : public ::testing::TestWithParam<NameCase> {};

TEST_P(BranchName, IsCheckedByGitsRules) {
  EXPECT_EQ(is_valid_branch_name(GetParam().name), GetParam().valid) << GetParam().name;
}

// The rows pin the edges: 255 bytes pass and 256 fail, a leading dash is refused, a bare "HEAD"
// fails while "x/HEAD" and "HEADS" pass, and "x.lock" fails as a whole name or component while
// "x.lockx" passes; some multi-byte sequences are refused and others accepted.
INSTANTIATE_TEST_SUITE_P(
    Names, BranchName,
    ::testing::Values(
        NameCase{"", false}, NameCase{std::string(255, 'a'), true},
        NameCase{std::string(256, 'a'), false}, NameCase{"-x", false},
        NameCase{"--upload-pack=touch /tmp/x", false}, NameCase{"/x", false},
        NameCase{"x/", false}, NameCase{"x.", false}, NameCase{"a//b", false},
        NameCase{"a..b", false}, NameCase{"a@{b", false}, NameCase{"a\\b", false},
        NameCase{"a/.b", false}, NameCase{".a", false}, NameCase{"x.lock", false},
        NameCase{"a/x.lock/b", false}, NameCase{"a/@/b", false}, NameCase{"@", false},
        NameCase{"a b", false}, NameCase{"a\tb", false}, NameCase{"a\xC2\xA0" "b", false},
        NameCase{"a\xE3\x80\x80" "b", false}, NameCase{"a\x7f" "b", false},
        NameCase{"a\xC2\x85" "b", false}, NameCase{std::string("a\0b", 3), false},
        NameCase{"a*b", false}, NameCase{"a:b", false}, NameCase{"a?b", false},
        NameCase{"a[b", false}, NameCase{"a^b", false}, NameCase{"a~b", false},
        NameCase{"a\xFF" "b", false}, NameCase{"a@b", true}, NameCase{"feature/login", true},
        NameCase{"caf\xC3\xA9", true}, NameCase{"x.lockx", true}, NameCase{"a.b", true},
        NameCase{"@a", true}, NameCase{"HEAD", false}, NameCase{"x/HEAD", true},
        NameCase{"HEADS", true}, NameCase{"a-", true}));

}  // namespace
