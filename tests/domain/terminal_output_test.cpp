/*
 * Checks TerminalOutput, which turns a series of reads into text and shell marks and keeps state
 * between feed calls. feed_all runs all reads through one instance and joins what each feed
 * returns. That lets any split of a stream be compared with the stream read whole. A multi-byte
 * character cut across reads must come out whole, and bytes that cannot become a character come
 * out as U+FFFD.
 */
#include "domain/terminal_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace quelto_app_lib::domain::terminal_output;
using quelto_app_lib::domain::shell_marks::ShellMark;

const std::string kReplacement = "\xEF\xBF\xBD";
const std::string OSC = "\x1b]133;";

struct Fed {
  std::string text;
  std::vector<ShellMark> marks;
};

// A single instance serves all reads, since characters and marks cut between reads are finished
// from its held state.
Fed feed_all(const std::vector<std::string>& reads) {
  TerminalOutput output;
  Fed fed;
  for (const auto& read : reads) {
    auto chunk = output.feed(read);
    fed.text += chunk.text;
    fed.marks.insert(fed.marks.end(), chunk.marks.begin(), chunk.marks.end());
  }
  return fed;
}

TEST(TerminalOutput, CharacterCutBetweenReadsComesOutWhole) {
  struct Case {
    std::vector<std::string> reads;
    std::string text;
  };
  // In the mark case, the held E2 is ended by the mark and gives one U+FFFD. The two continuation
  // bytes after the mark each give one more, three in all.
  const std::vector<Case> cases = {
      {{"a\xE2", "\x9D\xAF" "b"}, "a❯b"},
      {{"\xF0", "\x9F", "\x98\x80"}, "😀"},
      // Cut off by the next byte: only then invalid.
      {{"a\xE2\x9D", "b"}, "a" + kReplacement + "b"},
      {{"\xE0", "\x80"}, kReplacement + kReplacement},
      // A mark after the cut character ends it.
      {{"\xE2", OSC + "C\x07" "\x9D\xAF"}, kReplacement + kReplacement + kReplacement},
      {{"\xE2\x9D", "\xAF" + OSC + "D;1\x07"}, "❯"},
      // A held mark and a held character never mix.
      {{"x" "\x1b", "[0m\xC3", "\xA9"}, "x\x1b[0mé"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed_all(c.reads).text, c.text) << testing::PrintToString(c.reads);
  }
}

TEST(TerminalOutput, SameTextAndMarksWhereverTheStreamIsSplit) {
  // The stream holds a character cut short by x, a lone FF, marks ended by BEL and by ESC
  // backslash, and colour sequences, so every replacement and mark case is crossed by some cut.
  const std::string stream = "❯ ls\r\n" + OSC + "C\x07" + "é😀\xE2\x9D" "x\xFF" + OSC +
                             "D;2\x1b\\" + "\x1b[31m❯\x1b[0m" + OSC + "D\x07" "end✓";
  const auto whole = feed_all({stream});
  ASSERT_EQ(whole.marks.size(), 3u);
  // E2 9D cut off by x gives one replacement and FF gives the other; the three marks are removed
  // from the text.
  ASSERT_EQ(whole.text, "❯ ls\r\né😀" + kReplacement + "x" + kReplacement +
                            "\x1b[31m❯\x1b[0mend✓");
  for (std::size_t a = 0; a <= stream.size(); ++a) {
    const auto split = feed_all({stream.substr(0, a), stream.substr(a)});
    EXPECT_EQ(split.text, whole.text) << "cut at " << a;
    EXPECT_EQ(split.marks, whole.marks) << "cut at " << a;
  }
  std::vector<std::string> bytes;
  for (char c : stream) bytes.emplace_back(1, c);
  const auto one_by_one = feed_all(bytes);
  EXPECT_EQ(one_by_one.text, whole.text);
  EXPECT_EQ(one_by_one.marks, whole.marks);
}

}  // namespace
