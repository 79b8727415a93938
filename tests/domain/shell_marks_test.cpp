/*
 * Checks parse_shell_marks, which splits one read of terminal output into three parts: the text to
 * show, the shell marks carried in ESC ] 133 ; sequences, and a pending tail to put in front of
 * the next read. A parameterised table covers single inputs: C, D and continuation kinds with
 * their fields, both terminators, sequences that pass through unchanged, and tails held back while
 * a mark may still be arriving. Two more tests cut streams at every byte. Parsing both parts, with
 * the first part's pending put in front of the second, must give the same output and marks as
 * parsing the whole.
 */
#include "domain/shell_marks.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using namespace quelto_app_lib::domain::shell_marks;

const std::string ESC = "\x1b";
const std::string BEL = "\x07";
const std::string ST = "\x1b\\";
// Marks start with this prefix; other ESC ] sequences, such as a window title with 0;, pass
// through as output.
const std::string OSC = ESC + "]133;";

// Shorthands for the two marks the table uses most; D gives a finish with only a code set.
ShellMark C() { return CommandStarted{}; }
ShellMark D(std::int32_t code) { return CommandFinished{code}; }

// pending is what the parser keeps back at the end of the input, to be joined to the front of the
// next read.
struct Case {
  std::string name;
  std::string input;
  std::string output;
  std::vector<ShellMark> marks;
  std::string pending;
};

class ParseShellMarks : public testing::TestWithParam<Case> {};

TEST_P(ParseShellMarks, SplitsOutputMarksAndPendingTail) {
  const auto& c = GetParam();
  const auto parsed = parse_shell_marks(c.input);
  EXPECT_EQ(parsed.output, c.output);
  EXPECT_EQ(parsed.marks, c.marks);
  EXPECT_EQ(parsed.pending, c.pending);
}

// Seventy bytes is longer than the 64-byte window, so a 133 sequence with this payload is no mark
// and passes through whole.
const std::string k70(70, 'x');

// A code field gives 0 when it is empty, not a number, a lone sign, two signs or outside int32;
// INT_MIN itself is kept, and blanks around it, Unicode ones too, are dropped. A kind other than
// exactly C, D or A with k=s, or a payload that is not valid UTF-8, gives no mark and is removed.
// Window example: C; plus 61 blanks is 63 payload bytes, so BEL is the 64th byte and the mark
// counts; with 62 blanks BEL is the 65th and the sequence passes. With ST, only the ESC must fall
// within the window.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseShellMarks,
    testing::Values(
        Case{"PlainText", "hello\r\n", "hello\r\n", {}, ""},
        Case{"CommandStartedAfterOutput", "ls\r\n" + OSC + "C" + BEL, "ls\r\n", {C()}, ""},
        Case{"FinishedWithCode", OSC + "D;130" + BEL, "", {D(130)}, ""},
        Case{"FinishedWithoutCode", OSC + "D" + BEL, "", {D(0)}, ""},
        Case{"CodeNotANumber", OSC + "D;abc" + BEL, "", {D(0)}, ""},
        Case{"CodeSignAlone", OSC + "D;+" + BEL, "", {D(0)}, ""},
        Case{"CodeMinusAlone", OSC + "D;-" + BEL, "", {D(0)}, ""},
        Case{"CodeTooLarge", OSC + "D;99999999999" + BEL, "", {D(0)}, ""},
        Case{"CodeAboveInt32", OSC + "D;2147483648" + BEL, "", {D(0)}, ""},
        Case{"CodeInt32Min", OSC + "D;-2147483648" + BEL, "", {D(INT_MIN)}, ""},
        Case{"CodeEmptyField", OSC + "D;" + BEL, "", {D(0)}, ""},
        Case{"CodeBlankBefore", OSC + "D; -2" + BEL, "", {D(-2)}, ""},
        Case{"CodeUnicodeBlanks", OSC + "D;\u00a05\u2003" + BEL, "", {D(5)}, ""},
        Case{"CodePlus", OSC + "D;+7" + BEL, "", {D(7)}, ""},
        Case{"CodeTwoSigns", OSC + "D;+-7" + BEL, "", {D(0)}, ""},
        Case{"FieldsAfterCodeIgnored", OSC + "D;5;extra" + BEL, "", {D(5)}, ""},
        Case{"StartedWithFields", OSC + "C;x;y" + BEL, "", {C()}, ""},
        // The program that printed a mark, as the session's hooks name it.
        Case{"StartedNamesItsShell", OSC + "C;aid=4242" + BEL, "", {CommandStarted{"4242"}}, ""},
        Case{"FinishedNamesItsShell", OSC + "D;130;aid=77" + BEL, "", {CommandFinished{130, "77"}}, ""},
        Case{"ContinuationPrompt", OSC + "A;k=s;aid=9" + BEL, "", {ContinuationPrompt{"9"}}, ""},
        // When the shell looked at its input, and whether a line waited.
        Case{"FinishedSaysWhatWaited",
             OSC + "D;0;aid=7;t=1702505000123456;w=1" + BEL,
             "",
             {CommandFinished{0, "7", 1702505000123456, true}},
             ""},
        Case{"FinishedWithoutATime", OSC + "D;0;aid=7;t=;w=0" + BEL, "", {CommandFinished{0, "7"}}, ""},
        Case{"FinishedWithABadTime", OSC + "D;0;t=12x;w=yes" + BEL, "", {D(0)}, ""},
        Case{"PrimaryPromptIsNoMark", OSC + "A;aid=9" + BEL + "$ ", "$ ", {}, ""},
        Case{"StringTerminator", OSC + "D;130" + ST + "$ ", "$ ", {D(130)}, ""},
        Case{"StringTerminatorStarted", "a" + OSC + "C" + ST + "b", "ab", {C()}, ""},
        Case{"UnknownKindRemoved", "a" + OSC + "A" + BEL + "b", "ab", {}, ""},
        Case{"KindMustBeWhole", OSC + "Cx" + BEL, "", {}, ""},
        Case{"EmptyPayloadRemoved", OSC + BEL, "", {}, ""},
        Case{"InvalidUtf8PayloadRemoved", OSC + "D;\xff" + BEL, "", {}, ""},
        Case{"EscInsidePayload", OSC + "D;1" + ESC + "x" + BEL, "", {D(0)}, ""},
        Case{"TwoMarks", "a" + OSC + "C" + BEL + "b" + OSC + "D;1" + BEL + "c", "abc", {C(), D(1)}, ""},
        Case{"WindowTitlePasses", ESC + "]0;title" + BEL + "x", ESC + "]0;title" + BEL + "x", {}, ""},
        Case{"ControlSequencePasses", ESC + "[0m", ESC + "[0m", {}, ""},
        Case{"SplitPrefixHeld", "abc" + ESC + "]1", "abc", {}, ESC + "]1"},
        Case{"LoneEscHeld", "abc" + ESC, "abc", {}, ESC}, Case{"PrefixOnlyHeld", "x" + OSC, "x", {}, OSC},
        Case{"UnterminatedHeld", "x" + OSC + "D;0", "x", {}, OSC + "D;0"},
        Case{"EscLastByteDoesNotTerminate", OSC + "D;0" + ESC, "", {}, OSC + "D;0" + ESC},
        Case{"LongPayloadPasses", OSC + k70 + BEL, OSC + k70 + BEL, {}, ""},
        // Undecided until 64 bytes after the prefix are here.
        Case{"UnterminatedWithinWindowHeld",
             "x" + OSC + std::string(63, 'y'),
             "x",
             {},
             OSC + std::string(63, 'y')},
        Case{"UnterminatedLongPasses", OSC + std::string(64, 'y'), OSC + std::string(64, 'y'), {}, ""},
        Case{"EscEndingTheWindowHeld",
             OSC + std::string(63, 'y') + ESC,
             "",
             {},
             OSC + std::string(63, 'y') + ESC},
        // The terminator must start within 64 bytes after the prefix.
        Case{"TerminatorAtLastWindowByte", OSC + "C;" + std::string(61, ' ') + BEL, "", {C()}, ""},
        Case{"TerminatorBeyondWindow",
             OSC + "C;" + std::string(62, ' ') + BEL,
             OSC + "C;" + std::string(62, ' ') + BEL,
             {},
             ""},
        Case{"BackslashMayBeSixtyFifth", OSC + "C;" + std::string(61, ' ') + ST, "", {C()}, ""}),
    [](const auto& info) { return info.param.name; });

// One stream through reads split anywhere gives what it gives read whole.
TEST(ParseShellMarks, SameResultWhereverTheStreamIsSplit) {
  // The stream mixes four marks, a multi-byte character, a colour sequence, a window title, an A
  // with no fields, a 70-byte 133 payload and a lone ESC x, so the cuts cross each kind of
  // boundary.
  const std::string stream = "ls\r\n" + OSC + "C" + BEL + "out ❯ put" + ESC + "[1m" + OSC + "D;130" + ST +
                             ESC + "]0;title" + BEL + OSC + "A" + BEL + OSC + k70 + BEL + "tail" + OSC + "D" +
                             BEL + ESC + "x" + OSC + "C;1" + BEL;
  const auto whole = parse_shell_marks(stream);
  // Four marks: C, D;130, D and C;1. The bare A and the 70-byte payload are no marks.
  ASSERT_EQ(whole.marks.size(), 4u);
  ASSERT_TRUE(whole.pending.empty());

  // Every cut from 0 to the full length is tried. Nothing may stay pending once the whole stream
  // is read, and the first part never holds more than kMaxPending bytes.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    const auto first = parse_shell_marks(stream.substr(0, cut));
    const auto second = parse_shell_marks(first.pending + stream.substr(cut));
    auto marks = first.marks;
    marks.insert(marks.end(), second.marks.begin(), second.marks.end());
    EXPECT_EQ(first.output + second.output, whole.output) << "cut at " << cut;
    EXPECT_EQ(marks, whole.marks) << "cut at " << cut;
    EXPECT_TRUE(second.pending.empty()) << "cut at " << cut;
    EXPECT_LE(first.pending.size(), kMaxPending);
  }

  // And byte by byte.
  std::string output, pending;
  std::vector<ShellMark> marks;
  // Each one-byte read gets the previous pending bytes in front, as a reader loop would carry
  // them.
  for (char c : stream) {
    auto parsed = parse_shell_marks(pending + c);
    output += parsed.output;
    marks.insert(marks.end(), parsed.marks.begin(), parsed.marks.end());
    pending = parsed.pending;
  }
  EXPECT_EQ(output, whole.output);
  EXPECT_EQ(marks, whole.marks);
}

// Marks of every payload length the window allows, with either terminator,
// between output, cut at every byte: always recognised, never in the output.
TEST(ParseShellMarks, MarkCutAtEveryOffsetIsRecognised) {
  for (const auto& terminator : {BEL, ST}) {
    // Lengths run from 3, the size of D;7, to one below kMarkWindow, so every mark the window
    // allows is tried with both terminators and every cut.
    for (std::size_t length = 3; length < kMarkWindow; ++length) {
      // "D;7" padded with blanks that end the code's field.
      const std::string payload = "D;7" + std::string(length - 3, ' ');
      const std::string stream = "before" + OSC + payload + terminator + "after";
      for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        const auto first = parse_shell_marks(stream.substr(0, cut));
        const auto second = parse_shell_marks(first.pending + stream.substr(cut));
        auto marks = first.marks;
        marks.insert(marks.end(), second.marks.begin(), second.marks.end());
        const auto where = testing::Message() << "payload " << length << " cut at " << cut;
        EXPECT_EQ(first.output + second.output, "beforeafter") << where;
        EXPECT_EQ(marks, std::vector<ShellMark>{D(7)}) << where;
        EXPECT_TRUE(second.pending.empty()) << where;
      }
    }
  }
}

}  // namespace
