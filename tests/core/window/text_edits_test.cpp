// The edits that turn the text area's text into a new one: a table of texts and the edits they
// come to, where the caret and the selection go, random texts that the edits must turn into
// each other, and a large note whose one changed line is one small edit.
#include "core/window/text_edits.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "tests/core/window/line_text.h"

namespace vokil {
namespace {

using line_text::L;
using line_text::Shown;

// Renders the edits as one string, so a failed comparison shows ranges and texts rather than raw
// bytes. An insertion at 7 begins with [7,7), the half-open range it replaces, and an empty list
// gives an empty string.
std::string Shown(const std::vector<TextEdit>& edits) {
  std::string out;
  for (const TextEdit& edit : edits) {
    out += "[" + std::to_string(edit.start) + "," + std::to_string(edit.end) + ") \"" +
           Shown(edit.text) + "\" ";
  }
  return out;
}

// Positions in `edits` count UTF-16 units of `from` as it was before any edit. A \n inside L()
// stands for CR LF, so L(u"a\nb") is 4 units long and its end is position 4.
struct EditsCase {
  const char* name;
  std::u16string from, to;
  std::vector<TextEdit> edits;

  friend void PrintTo(const EditsCase& c, std::ostream* out) { *out << c.name; }
};

class TextEditsTableTest : public testing::TestWithParam<EditsCase> {};

TEST_P(TextEditsTableTest, ComesToTheEditsOfTheTable) {
  const EditsCase& c = GetParam();
  const auto edits = TextEditsBetween(c.from, c.to);
  // The lines below dereference the result, so an empty one has to stop the test here.
  ASSERT_TRUE(edits);
  EXPECT_EQ(Shown(*edits), Shown(c.edits));
  EXPECT_TRUE(EditsFit(*edits, c.from));
  EXPECT_EQ(Shown(TextAfterEdits(c.from, *edits)), Shown(c.to));
}

// The rows also pin which of several possible edits is chosen. For "x\r\nx" gaining another x, the
// insertion belongs at the end (4), not before the first line. Taking out the last line of
// "a\r\nb" removes [1,4), the break before it included, while a middle line goes with the break
// after it. The two emoji share their first UTF-16 unit, yet the edit covers [1,3) so that no pair
// is split; CR LF turning into CR is widened in the same way.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextEditsTableTest,
    testing::Values(
        EditsCase{"TheSameText", L(u"a\nb"), L(u"a\nb"), {}},
        EditsCase{
            "ALetterTypedInALine", L(u"one\ntwo\nthree"), L(u"one\ntwXo\nthree"), {{7, 7, u"X"}}},
        EditsCase{"ALineAddedAtTheEnd", L(u"a\nb"), L(u"a\nb\nc"), {{4, 4, u"\r\nc"}}},
        EditsCase{"ALineAddedAtTheStart", L(u"a\nb"), L(u"x\na\nb"), {{0, 0, u"x\r\n"}}},
        EditsCase{"ALineAddedBetween", L(u"a\nb"), L(u"a\nx\nb"), {{3, 3, u"x\r\n"}}},
        EditsCase{"ARepeatedLineAdded", L(u"x\nx"), L(u"x\nx\nx"), {{4, 4, u"\r\nx"}}},
        EditsCase{"ALineTakenOut", L(u"a\nb\nc"), L(u"a\nc"), {{3, 6, u""}}},
        EditsCase{"TheLastLineTakenOut", L(u"a\nb"), L(u"a"), {{1, 4, u""}}},
        EditsCase{"TwoChangesFarApart",
                  L(u"a\nkeep\nc"),
                  L(u"A\nkeep\nC"),
                  {{0, 1, u"A"}, {9, 10, u"C"}}},
        EditsCase{"ALineSplit", L(u"abcd"), L(u"ab\ncd"), {{2, 2, u"\r\n"}}},
        EditsCase{"LinesJoined", L(u"ab\ncd"), L(u"abcd"), {{2, 4, u""}}},
        EditsCase{"AnEmojiIsReplacedWhole", u"x😀", u"x😁", {{1, 3, u"😁"}}},
        EditsCase{"ALineBreakIsReplacedWhole", u"a\r\nb", u"a\rb", {{1, 3, u"\r"}}},
        EditsCase{"Japanese",
                  L(u"明日の会議\n電話する"),
                  L(u"明日の会議は十時\n電話する"),
                  {{5, 5, u"は十時"}}},
        EditsCase{"EverythingDifferent", u"abc", u"xyz", {{0, 3, u"xyz"}}},
        EditsCase{"FromNothing", u"", L(u"a\nb"), {{0, 0, u"a\r\nb"}}},
        EditsCase{"ToNothing", L(u"a\nb"), u"", {{0, 4, u""}}}),
    [](const testing::TestParamInfo<EditsCase>& info) { return std::string(info.param.name); });

// `position` lies in the text before the edits and `after` in the text they produce.
struct PositionCase {
  const char* name;
  std::vector<TextEdit> edits;
  std::size_t position, after;

  friend void PrintTo(const PositionCase& c, std::ostream* out) { *out << c.name; }
};

class PositionAfterEditsTest : public testing::TestWithParam<PositionCase> {};

// Text inserted exactly at the position lands after it, except whole lines put in at a line's
// start, which push it along: 5 becomes 10 after "new\r\n". A position inside a replaced stretch
// moves to the end of the replacement, so 6 in [5,8) becomes 5 + 4 = 9, while one at its start
// stays. Beyond an edit the position shifts by the change in length: 12 becomes 7 once [5,10) is
// gone.
TEST_P(PositionAfterEditsTest, KeepsToItsOwnText) {
  const PositionCase& c = GetParam();
  EXPECT_EQ(PositionAfterEdits(c.position, c.edits), c.after);
}

// The text is "one\r\ntwo\r\nthree" ("two" at 5 to 8) where a case does not say.
INSTANTIATE_TEST_SUITE_P(
    Cases, PositionAfterEditsTest,
    testing::Values(PositionCase{"BeforeAnInsertion", {{7, 7, u"X"}}, 6, 6},
                    PositionCase{"WhereAnotherWriterPutTextIn", {{7, 7, u"X"}}, 7, 7},
                    PositionCase{"AfterAnInsertion", {{7, 7, u"X"}}, 8, 9},
                    PositionCase{"AtTheStartOfAReplacedStretch", {{5, 8, u"TWO!"}}, 5, 5},
                    PositionCase{"InsideAReplacedStretch", {{5, 8, u"TWO!"}}, 6, 9},
                    PositionCase{"RightAfterAReplacedStretch", {{5, 8, u"TWO!"}}, 8, 9},
                    PositionCase{
                        "AtTheStartOfALineThatLinesWentBefore", {{5, 5, u"new\r\n"}}, 5, 10},
                    PositionCase{"AtTheEndOfALineThatLinesWentAfter", {{3, 3, u"\r\nnew"}}, 3, 3},
                    PositionCase{"InsideLinesTakenOut", {{5, 10, u""}}, 7, 5},
                    PositionCase{"AtTheStartOfLinesTakenOut", {{5, 10, u""}}, 5, 5},
                    PositionCase{"AfterLinesTakenOut", {{5, 10, u""}}, 12, 7},
                    PositionCase{"BetweenTwoEdits", {{0, 1, u"ONE"}, {10, 15, u""}}, 6, 8},
                    PositionCase{"AfterTwoEdits", {{0, 1, u"ONE"}, {10, 13, u"3"}}, 15, 15},
                    PositionCase{"WithNoEdits", {}, 4, 4}),
    [](const testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

TEST(EditsFitTest, RefusesEditsOutOfOrderOutsideTheTextOrInsideALineBreak) {
  const std::u16string text = L(u"ab\ncd");  // the break at 2 and 3
  // Edits may touch, as [0,1) and [1,2) do, and the last may end at the text's length, 6.
  EXPECT_TRUE(EditsFit({{0, 1, u"x"}, {1, 2, u"y"}, {4, 6, u""}}, text));
  EXPECT_TRUE(EditsFit({{6, 6, u"end"}}, text));
  EXPECT_FALSE(EditsFit({{4, 5, u""}, {0, 1, u""}}, text));  // out of order
  EXPECT_FALSE(EditsFit({{0, 3, u""}, {2, 4, u""}}, text));  // overlapping
  EXPECT_FALSE(EditsFit({{5, 7, u""}}, text));               // past the end
  EXPECT_FALSE(EditsFit({{2, 1, u""}}, text));               // backwards
  EXPECT_FALSE(EditsFit({{3, 3, u"x"}}, text));              // between CR and LF
  // The end of a range is checked against the line break as well as its start: 3 lies between CR
  // and LF.
  EXPECT_FALSE(EditsFit({{0, 3, u""}}, text));
}

// A random note of a few lines drawn from a small set, so that lines repeat, with now and then
// a lone CR or LF, a surrogate pair or an empty line.
std::u16string RandomText(std::mt19937& random) {
  // Joined by CR LF, "a\r" yields CR CR LF and "\nb" yields CR LF LF, which puts stray line ends
  // right beside real breaks. The two emoji differ only in their second unit.
  static const std::u16string kLines[] = {u"",    u"a",   u"b", u"牛乳", u"a b",
                                          u"a\r", u"\nb", u"😀", u"😁x",   u"ab"};
  std::u16string text;
  // Gives 0 to 7 lines; 0 makes the empty text, so edits from nothing and to nothing come up too.
  const int lines = static_cast<int>(random() % 8);
  for (int i = 0; i < lines; ++i) {
    if (i > 0) text += u"\r\n";
    text += kLines[random() % std::size(kLines)];
  }
  return text;
}

TEST(TextEditsBetweenTest, RandomTextsAreTurnedIntoEachOtherByEditsThatFit) {
  // The fixed seed gives the same texts on each run, so a failing pair can be reproduced.
  std::mt19937 random(20270103);
  for (int i = 0; i < 20000; ++i) {
    const std::u16string from = RandomText(random), to = RandomText(random);
    const auto edits = TextEditsBetween(from, to);
    ASSERT_TRUE(edits);
    ASSERT_TRUE(EditsFit(*edits, from)) << Shown(from) << " to " << Shown(to);
    ASSERT_EQ(Shown(TextAfterEdits(from, *edits)), Shown(to)) << Shown(*edits);
    // Starting at 1 skips lists of no or one edit. Touching edits pass, since an end may equal the
    // next start.
    for (std::size_t e = 1; e < edits->size(); ++e) {
      EXPECT_LE((*edits)[e - 1].end, (*edits)[e].start) << "edits overlap: " << Shown(*edits);
    }
  }
}

TEST(TextEditsBetweenTest, TextsTooFarApartAreReplacedWhole) {
  std::u16string a, b;
  // The second character differs from line to line and the first differs between the texts, so
  // none of the 600 lines in `a` has an equal in `b`.
  for (int i = 0; i < 600; ++i) {
    a += u"a" + std::u16string(1, char16_t(0x4e00 + i)) + u"\r\n";
    b += u"b" + std::u16string(1, char16_t(0x4e00 + i)) + u"\r\n";
  }
  // Past the limit the result is empty rather than one edit spanning the text, so a caller has to
  // test it before use.
  EXPECT_FALSE(TextEditsBetween(a, b));  // 1200 lines to add or take out
  // The third argument raises the limit above the 1200 lines needed, and the same texts then get
  // edits.
  EXPECT_TRUE(TextEditsBetween(a, b, 1300));
}

TEST(TextEditsBetweenTest, OneChangedLineOfALargeNoteIsOneSmallEdit) {
  std::u16string from;
  // Line lengths repeat every 61 lines, so the note has many equal lines and a line's content
  // alone does not tell where it belongs.
  for (int line = 0; from.size() < 4'000'000; ++line) {
    from += u"line " + std::u16string(static_cast<std::size_t>(line % 61), u'あ') + u"\r\n";
  }
  std::u16string to = from;
  // Finds the first break from the midpoint on and steps over its two units to the start of the
  // next line.
  const std::size_t middle = from.find(u"\r\n", from.size() / 2) + 2;
  // Three units in is inside the word "line", which each line starts with, so the insertion cannot
  // fall on a break even where no kana follow.
  to.insert(middle + 3, u"♪");
  const auto edits = TextEditsBetween(from, to);
  ASSERT_TRUE(edits);
  EXPECT_EQ(*edits, (std::vector<TextEdit>{{middle + 3, middle + 3, u"♪"}}));
}

}  // namespace
}  // namespace vokil
