/*
 * Checks that byte_less and compare_bytes order strings by unsigned byte value. The empty string
 * comes first, capitals come before lower case, and é sorts after every ASCII name because its
 * first byte is above 7F.
 */
#include "domain/text/byte_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace quelto_app_lib::domain::text;

TEST(ByteOrder, SortsByUnsignedBytes) {
  std::vector<std::string> names = {"b", "é", "a", "Zeta", "ab", "B", "", "a"};
  std::stable_sort(names.begin(), names.end(), byte_less);
  EXPECT_EQ(names, (std::vector<std::string>{"", "B", "Zeta", "a", "a", "ab", "b", "é"}));
  EXPECT_EQ(compare_bytes("abc", "abc"), std::strong_ordering::equal);
  EXPECT_EQ(compare_bytes("\x7F", "\x80"), std::strong_ordering::less);
}

}  // namespace
