#include "domain/text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace quelto_app_lib::domain::text;
using namespace std::string_literals;

const std::string kReplacement = "\xEF\xBF\xBD";

struct Utf8Case {
  std::string bytes;
  std::size_t valid_prefix;
  std::string lossy;
};

TEST(Utf8, ValidatesAndDecodesByMaximalSubparts) {
  const Utf8Case cases[] = {
      {"", 0, ""},
      {"plain", 5, "plain"},
      {"a\0b"s, 3, "a\0b"s},  // NUL is a character
      {"caf\xC3\xA9", 5, "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80!", 5, "\xF0\x9F\x98\x80!"},
      {"a\xE2\x82", 1, "a" + kReplacement},  // cut three-byte character: one U+FFFD
      {"\xE2\x82"
       "b",
       0, kReplacement + "b"},
      {"\xC0\xAF", 0, kReplacement + kReplacement},                     // overlong: each byte
      {"\xED\xA0\x80", 0, kReplacement + kReplacement + kReplacement},  // surrogate
      {"\xF4\x90\x80\x80", 0, kReplacement + kReplacement + kReplacement + kReplacement},
      {"ok\xFFok", 2, "ok" + kReplacement + "ok"},
      {"\xF0\x9F\x98", 0, kReplacement},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(valid_utf8_prefix(c.bytes), c.valid_prefix);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid_prefix == c.bytes.size());
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.lossy);
  }
}

TEST(Utf8, AppendsEachLengthAndReplacesWhatIsNoCharacter) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'a', "a"},
      {0x7F, "\x7F"},
      {0xE9, "\xC3\xA9"},
      {0x20AC, "\xE2\x82\xAC"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, kReplacement},
      {0xDFFF, kReplacement},
      {0x110000, kReplacement},
  };
  for (const auto& [cp, bytes] : cases) {
    std::string out = "x";
    append_utf8(out, cp);
    EXPECT_EQ(out, "x" + bytes) << static_cast<unsigned>(cp);
  }
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b \t\r\n", "a b"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},      // no-break space, ideographic space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not White_Space
      {" \n ", ""},
      {"\xFF ", "\xFF"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_white_space(in), out) << in;
}

TEST(IncompleteUtf8Tail, CountsOnlyBytesThatCanStillBeCompleted) {
  struct Case {
    std::string bytes;
    std::size_t tail;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"abc", 0},
      {"a\xC3", 1},             // first of two
      {"a\xC3\xA9", 0},         // complete
      {"\xE2\x9D", 2},          // two of three
      {"\xE2", 1},
      {"\xF0\x9F\x98", 3},      // three of four
      {"\xE0\x80", 0},          // second byte out of range for E0: invalid already
      {"\xED\xA0", 0},          // surrogate range
      {"\xF4\x90", 0},          // above U+10FFFF
      {"\xC0", 0},              // never a lead byte
      {"\x9D", 0},              // continuation alone
      {"\xE2\x9D\xAF\x9D", 0},  // stray continuation after a complete character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(incomplete_utf8_tail(c.bytes), c.tail) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
