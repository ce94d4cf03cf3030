// The merge of a note's text by lines: a table of what each side changed and what the merge
// makes of it, the diff under it, and texts too large or too far apart to merge.
#include "core/window/line_merge.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "tests/core/window/line_text.h"

namespace vokil {
namespace {

using line_text::L;
using line_text::Shown;

// One row of the merge table: both sides start from base, and merged is the text expected back.
// Where the two sides changed the same lines differently, merged holds mine's lines before theirs'
// and clashed is true.
struct MergeCase {
  const char* name;
  std::u16string base, mine, theirs;
  std::u16string merged;
  bool clashed;

  // googletest finds this by argument-dependent lookup and prints the case's name; without it, a
  // failure would show the struct as raw bytes.
  friend void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }
};

class MergeTableTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeTableTest, MergesAsTheTableSays) {
  const MergeCase& c = GetParam();
  const auto merged = MergeLines(c.base, c.mine, c.theirs);
  // An assertion that stops the test, because the lines below dereference the optional. MergeLines
  // gives an empty one for texts too far apart to merge.
  ASSERT_TRUE(merged);
  // Shown spells out carriage returns and line feeds, so a lone line feed where CR LF belongs is
  // visible in the failure message.
  EXPECT_EQ(Shown(merged->text), Shown(c.merged));
  EXPECT_EQ(merged->clashed, c.clashed);
}

// Changes to neighbouring lines do not clash, only changes to the same ones do. In
// SharedLinesOfAClashOnce both sides replace "p" with two lines: "p1" and "p2" differ and both go
// in, mine first, while "shared" ends both replacements and goes in once, giving p1, p2, shared,
// q. When one side deletes a line that the other changed, the changed line stays and the merge
// counts as clashed. The names become part of the test names, so each must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTableTest,
    testing::Values(
        MergeCase{"OnlyMineChanged", L(u"a\nb\nc"), L(u"a\nB\nc"), L(u"a\nb\nc"), L(u"a\nB\nc"),
                  false},
        MergeCase{"OnlyTheirsChanged", L(u"a\nb\nc"), L(u"a\nb\nc"), L(u"a\nb\nC\nd"),
                  L(u"a\nb\nC\nd"), false},
        MergeCase{"DifferentLines", L(u"a\nb\nc"), L(u"A\nb\nc"), L(u"a\nb\nC"), L(u"A\nb\nC"),
                  false},
        MergeCase{"NeighbouringLines", L(u"a\nb"), L(u"A\nb"), L(u"a\nB"), L(u"A\nB"), false},
        MergeCase{"AnInsertionRightAfterAChange", L(u"a\nb"), L(u"A\nb"), L(u"a\nnew\nb"),
                  L(u"A\nnew\nb"), false},
        MergeCase{"TheSameChangeOnBoth", L(u"a\nb\nc"), L(u"a\nX\nc\nd"), L(u"a\nX\nc\nd"),
                  L(u"a\nX\nc\nd"), false},
        MergeCase{"TheSameLineChangedDifferently", L(u"a\nb\nc"), L(u"a\nmine\nc"),
                  L(u"a\ntheirs\nc"), L(u"a\nmine\ntheirs\nc"), true},
        MergeCase{"BothTypedOnAtTheEnd", L(u"list"), L(u"list\nmilk"), L(u"list\neggs"),
                  L(u"list\nmilk\neggs"), true},
        MergeCase{"BothExtendedTheLastLine", L(u"to do:"), L(u"to do: milk"), L(u"to do: eggs"),
                  L(u"to do: milk\nto do: eggs"), true},
        MergeCase{"ADeletionAndAChangeElsewhere", L(u"a\nb\nc\nd"), L(u"a\nc\nd"), L(u"a\nb\nc\nD"),
                  L(u"a\nc\nD"), false},
        MergeCase{"ADeletionAgainstAChangeOfTheSameLine", L(u"a\nb\nc"), L(u"a\nc"), L(u"a\nB\nc"),
                  L(u"a\nB\nc"), true},
        MergeCase{"TheSameDeletionOnBoth", L(u"a\nb\nc"), L(u"a\nc"), L(u"a\nc\nd"), L(u"a\nc\nd"),
                  false},
        MergeCase{"SharedLinesOfAClashOnce", L(u"p\nq"), L(u"p1\nshared\nq"), L(u"p2\nshared\nq"),
                  L(u"p1\np2\nshared\nq"), true},
        // Both changed the first line alike and the second differently, and only mine the
        // third: the first line is in once, then each side's second.
        MergeCase{"SharedHeadOfAClashOnce", L(u"p\nq\nr"), L(u"P\nq\nR"), L(u"P\nZ\nr"),
                  L(u"P\nq\nZ\nR"), true},
        MergeCase{"SharedHeadAndTailOfAClashOnce", L(u"h\nx\nt"), L(u"H\nmine\nT"),
                  L(u"H\ntheirs\nT"), L(u"H\nmine\ntheirs\nT"), true},
        MergeCase{"EmptyBase", u"", u"mine", u"theirs", L(u"mine\ntheirs"), true},
        MergeCase{"EmptyBaseTheSameOnBoth", u"", L(u"x\ny"), L(u"x\ny"), L(u"x\ny"), false},
        MergeCase{"EmptyBaseOneSide", u"", u"", L(u"t\nu"), L(u"t\nu"), false},
        MergeCase{"EverythingEmptied", L(u"a\nb"), u"", L(u"a\nb"), u"", false},
        MergeCase{"ALineEndAtTheEnd", L(u"a\n"), L(u"a\nm\n"), L(u"t\na\n"), L(u"t\na\nm\n"),
                  false},
        MergeCase{"ALoneLineFeedIsNoLineBreak", u"x\ny", u"x\ny\r\nm", u"t\r\nx\ny",
                  u"t\r\nx\ny\r\nm", false},
        MergeCase{"ALoneCarriageReturnIsNoLineBreak", u"x\ry", u"x\ry!", u"x\ry?",
                  u"x\ry!\r\nx\ry?", true},
        MergeCase{"Japanese", L(u"明日の会議\n電話する\n買い物"),
                  L(u"明日の会議は十時\n電話する\n買い物"),
                  L(u"明日の会議\n電話する\n買い物：牛乳"),
                  L(u"明日の会議は十時\n電話する\n買い物：牛乳"), false}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// Applies `hunks` from `from` and gives the lines they make.
std::vector<std::u16string_view> Applied(const std::vector<std::u16string_view>& from,
                                         const std::vector<std::u16string_view>& to,
                                         const std::vector<LineHunk>& hunks) {
  std::vector<std::u16string_view> out;
  // Index of the first line of from that is neither copied nor replaced yet.
  std::size_t at = 0;
  for (const LineHunk& hunk : hunks) {
    // The copy below runs from at to fromStart, a valid range only while the hunks come in
    // ascending order and do not overlap.
    EXPECT_LE(at, hunk.fromStart);
    out.insert(out.end(), from.begin() + at, from.begin() + hunk.fromStart);
    // A pure deletion has toStart equal to toEnd and adds nothing here; a pure insertion has
    // fromStart equal to fromEnd, so at skips nothing below.
    out.insert(out.end(), to.begin() + hunk.toStart, to.begin() + hunk.toEnd);
    at = hunk.fromEnd;
  }
  // The unchanged tail after the last hunk, or all of from when there are no hunks.
  out.insert(out.end(), from.begin() + at, from.end());
  return out;
}

// Counts each removed line and each added line as one edit, so a replaced line costs two.
std::size_t Edits(const std::vector<LineHunk>& hunks) {
  std::size_t edits = 0;
  for (const LineHunk& h : hunks) edits += (h.fromEnd - h.fromStart) + (h.toEnd - h.toStart);
  return edits;
}

TEST(DiffLinesTest, FindsTheShortestEditsAndTheyMakeTheOtherText) {
  // Myers' own example: ABCABBA to CBABAC takes five edits.
  const std::u16string fromText = L(u"A\nB\nC\nA\nB\nB\nA"), toText = L(u"C\nB\nA\nB\nA\nC");
  // The lines are views, so both texts sit in named strings that outlive from and to.
  const auto from = SplitLines(fromText);
  const auto to = SplitLines(toText);
  const auto hunks = DiffLines(from, to);
  ASSERT_TRUE(hunks);
  // The texts have 7 and 6 lines and share at most 4 in order, so the least is 3 removals and 2
  // additions.
  EXPECT_EQ(Edits(*hunks), 5u);
  // A right count could still belong to wrong hunks, so they are applied as well.
  EXPECT_EQ(Applied(from, to, *hunks), to);
  // The strict comparison asks for at least one unchanged line between two hunks; changes that
  // touch must come as a single hunk.
  for (std::size_t i = 1; i < hunks->size(); ++i) {
    EXPECT_LT((*hunks)[i - 1].fromEnd, (*hunks)[i].fromStart) << "hunks touch";
  }
  // Equal texts give an empty list, not an empty optional, which would mean too far apart.
  EXPECT_EQ(DiffLines(from, from), std::vector<LineHunk>{});
  EXPECT_EQ(DiffLines(SplitLines(u"a"), SplitLines(u"a\r\nb")),
            (std::vector<LineHunk>{{1, 1, 1, 2}}));
}

TEST(DiffLinesTest, TextsTooFarApartAreNotDiffed) {
  std::u16string a, b;
  // The prefix keeps any line of a from matching one of b, and the changing character keeps the
  // lines within each text distinct. Turning one into the other therefore removes 600 lines and
  // adds 600.
  for (int i = 0; i < 600; ++i) {
    a += u"a" + std::u16string(1, char16_t(0x4e00 + i)) + u"\r\n";
    b += u"b" + std::u16string(1, char16_t(0x4e00 + i)) + u"\r\n";
  }
  EXPECT_FALSE(DiffLines(SplitLines(a), SplitLines(b)));  // 1200 edits
  EXPECT_TRUE(DiffLines(SplitLines(a), SplitLines(b), 1300));
  // Theirs equals the base here, yet the merge still gives up, because mine is 1200 edits away.
  EXPECT_FALSE(MergeLines(a, b, a));
  // Mine only adds lines to the base, but theirs replaces all 600; one side too far away is
  // enough.
  EXPECT_FALSE(MergeLines(a, a + b, b));
}

TEST(MergeLinesTest, AVeryLargeNoteChangedAtBothEndsMerges) {
  std::u16string base;
  // The character repeats every 80 lines, so each line occurs 2500 times and the diff cannot rely
  // on lines being unique. The limit is on edits, not on size, and each side changes only one end.
  for (int i = 0; i < 200000; ++i)
    base += u"line " + std::u16string(1, char16_t(0x3042 + i % 80)) + u"\r\n";
  const std::u16string mine = u"typed here\r\n" + base;
  const std::u16string theirs = base + u"typed there";
  const auto merged = MergeLines(base, mine, theirs);
  ASSERT_TRUE(merged);
  EXPECT_FALSE(merged->clashed);
  EXPECT_EQ(merged->text, u"typed here\r\n" + base + u"typed there");
}

// A random note of a few lines drawn from a small set, so that lines repeat.
std::u16string RandomText(std::mt19937& random) {
  static const std::u16string kLines[] = {u"", u"a", u"b", u"牛乳", u"a b", u"z"};
  std::u16string text;
  // From 0 to 7 lines; 0 gives the empty text, and so does a single empty line.
  const int lines = static_cast<int>(random() % 8);
  for (int i = 0; i < lines; ++i) {
    if (i > 0) text += u"\r\n";
    text += kLines[random() % std::size(kLines)];
  }
  return text;
}

TEST(MergeLinesTest, AChangeOnOneSideOrTheSameOnBothComesBackAsItIs) {
  // The fixed seed gives the same texts in every run, so a failure can be repeated.
  std::mt19937 random(20240601);
  for (int i = 0; i < 3000; ++i) {
    const std::u16string base = RandomText(random), text = RandomText(random);
    // In turn: both sides made the same change, only theirs changed, only mine changed. All three
    // must give text back without a clash.
    for (const auto& [mine, theirs] :
         {std::pair{text, text}, std::pair{base, text}, std::pair{text, base}}) {
      const auto merged = MergeLines(base, mine, theirs);
      ASSERT_TRUE(merged);
      ASSERT_EQ(Shown(merged->text), Shown(text))
          << "base " << Shown(base) << " mine " << Shown(mine) << " theirs " << Shown(theirs);
      EXPECT_FALSE(merged->clashed);
    }
    // Whatever both did, every line that either side added stays.
    const std::u16string other = RandomText(random);
    const auto merged = MergeLines(base, text, other);
    ASSERT_TRUE(merged);
    // A failed assertion inside the lambda leaves only the lambda, which must return void for
    // that.
    const auto added = [&](const std::u16string& side) {
      const auto lines = SplitLines(side);
      const auto hunks = DiffLines(SplitLines(base), lines);
      ASSERT_TRUE(hunks);
      // Only lines a side added to the base are looked for; a base line that one side deleted may
      // rightly be gone.
      for (const LineHunk& h : *hunks) {
        for (std::size_t l = h.toStart; l < h.toEnd; ++l) {
          // Each line is asked for by itself, so once in the merge is enough even if a side added
          // it several times.
          EXPECT_TRUE(HoldsEveryLine(merged->text, lines[l]))
              << Shown(lines[l]) << " lost merging " << Shown(base) << " / " << Shown(text) << " / "
              << Shown(other) << " into " << Shown(merged->text);
        }
      }
    };
    added(text);
    added(other);
  }
}

// There is no base here, so a line missing on one side does not count as deleted. In the first
// case "a" and "c" are shared and come once; between them mine's "b" precedes theirs' "x", and "d"
// follows.
TEST(UniteLinesTest, KeepsEveryLineOfBothMinesFirst) {
  EXPECT_EQ(UniteLines(L(u"a\nb\nc"), L(u"a\nx\nc\nd")), L(u"a\nb\nx\nc\nd"));
  EXPECT_EQ(UniteLines(L(u"a\nb"), L(u"a")), L(u"a\nb"));
  EXPECT_EQ(UniteLines(L(u"a\nb"), L(u"a\nb")), L(u"a\nb"));
}

// Order does not matter, but number does: "a" twice is not held by a text with one "a". Lines are
// compared whole, so "ab" does not hold "a", and an empty text is held by any other.
TEST(HoldsEveryLineTest, CountsEachLineAsOftenAsItComes) {
  EXPECT_TRUE(HoldsEveryLine(L(u"x\na\ny\nb"), L(u"a\nb")));
  EXPECT_TRUE(HoldsEveryLine(L(u"b\na"), L(u"a\nb")));
  EXPECT_FALSE(HoldsEveryLine(L(u"a\nb"), L(u"a\na")));
  EXPECT_FALSE(HoldsEveryLine(L(u"ab"), L(u"a")));
  EXPECT_TRUE(HoldsEveryLine(u"anything", u""));
}

}  // namespace
}  // namespace vokil
