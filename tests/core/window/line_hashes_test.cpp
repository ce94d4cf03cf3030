// The base of a merge known by its lines' keys: the keys of a text in pieces cut anywhere are
// those of the whole text; a merge against the keys gives what the table says, taking every line
// from the note or the file; and keys that collide lose no typed line: where the second hash
// differs the lines are told apart, and where both sides seem to keep a line whose texts differ
// nothing is merged.
#include "core/window/line_hashes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/window/line_merge.h"
#include "core/window/reconcile.h"
#include "tests/core/window/line_text.h"

namespace vokil {
namespace {

using line_text::L;
using line_text::Shown;

// The keys of `text` made from pieces of `size` units.
LineHashes InPieces(std::u16string_view text, std::size_t size) {
  LineHasher hasher;
  for (std::size_t at = 0; at < text.size(); at += size) hasher.Add(text.substr(at, size));
  return std::move(hasher).Finish();
}

TEST(LineHasherTest, PiecesCutAnywhereGiveTheKeysOfEachLineOfTheWholeText) {
  const std::u16string texts[] = {
      u"",
      u"\r\n",
      u"one line without a break",
      L(u"a\nb\n"),                           // the last line empty
      L(u"-\nx\n-\n-\n"),                     // repeated lines
      L(u"\n\n\nend"),                        // empty lines
      u"a\rb\r\r\nc\r",                       // CRs of their own, one before a CR LF, one last
      u"\uFFFD\uFFFD\r\n\u8AAD\uFFFD\r\n\r",  // replacement characters
      L(u"買い物：牛乳\n１５時 \"資料\"\n"),
  };
  for (const std::u16string& text : texts) {
    const std::vector<std::u16string_view> lines = SplitLines(text);
    const LineHashes whole = LineHashes::Of(text);
    ASSERT_EQ(whole.lines.size(), lines.size()) << Shown(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(whole.lines[i], KeyOfLine(lines[i])) << Shown(text) << " line " << i;
      EXPECT_EQ(whole.lines[i].length, lines[i].size());
    }
    EXPECT_EQ(whole.replacements, CountReplacements(text)) << Shown(text);
    EXPECT_EQ(whole.length, text.size());
    for (std::size_t size = 1; size <= text.size(); ++size) {
      EXPECT_EQ(InPieces(text, size), whole) << Shown(text) << " in pieces of " << size;
    }
  }
  // The keys tell apart what a line break or its absence, a CR or a NUL makes different.
  using namespace std::string_view_literals;
  const std::u16string_view differ[] = {
      u""sv,   u"a"sv,  u"a\r"sv, u"\ra"sv,  u"\0a"sv,   u"a\0"sv,     u"b"sv,      u"\0\0"sv,
      u"\0"sv, u"ab"sv, u"ba"sv,  u"牛乳"sv, u"牛乳 "sv, u"\uFFFDa"sv, u"a\uFFFD"sv};
  for (const std::u16string_view a : differ) {
    for (const std::u16string_view b : differ) {
      if (a != b) {
        EXPECT_NE(KeyOfLine(a), KeyOfLine(b)) << Shown(a) << " / " << Shown(b);
      }
    }
  }
}

struct KeyedMergeCase {
  const char* name;
  std::u16string base, mine, theirs;
  std::u16string merged;
  bool clashed;

  friend void PrintTo(const KeyedMergeCase& c, std::ostream* out) { *out << c.name; }
};

// Lines of the same length all share one 64-bit hash here: only the check and the length tell
// them apart.
LineKey HashAlike(std::u16string_view line) {
  LineKey key = KeyOfLine(line);
  key.hash = line.size();
  return key;
}

class KeyedMergeTest : public testing::TestWithParam<KeyedMergeCase> {};

TEST_P(KeyedMergeTest, MergesAsTheTableSaysAgainstTheBasesKeys) {
  const KeyedMergeCase& c = GetParam();
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, c.base.size()}) {
    const auto merged = MergeLines(InPieces(c.base, piece), c.mine, c.theirs);
    ASSERT_TRUE(merged) << "the base in pieces of " << piece;
    EXPECT_EQ(Shown(merged->text), Shown(c.merged)) << "the base in pieces of " << piece;
    EXPECT_EQ(merged->clashed, c.clashed);
  }
  const auto alike = MergeLines(LineHashes::Of(c.base, &HashAlike), c.mine, c.theirs);
  ASSERT_TRUE(alike) << "lines that share a hash but not the check";
  EXPECT_EQ(Shown(alike->text), Shown(c.merged)) << "lines that share a hash but not the check";
  EXPECT_EQ(alike->clashed, c.clashed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyedMergeTest,
    testing::Values(
        // The same line over and over: each side's change lands on its own one of them.
        KeyedMergeCase{"RepeatedLines", L(u"-\nx\n-\ny\n-"), L(u"-\nx\n-!\ny\n-"),
                       L(u"-\nx\n-\ny\n-\nz"), L(u"-\nx\n-!\ny\n-\nz"), false},
        KeyedMergeCase{"RepeatedLinesRemovedOnBothSides", L(u"ab\nab\nab\nab"), L(u"ab\nab\nab"),
                       L(u"ab\nab\nab\nab\ncd"), L(u"ab\nab\nab\ncd"), false},
        KeyedMergeCase{"EmptyLines", L(u"a\n\n\nb"), L(u"a\n\nmine\n\nb"), L(u"a\n\n\nb\ntheirs"),
                       L(u"a\n\nmine\n\nb\ntheirs"), false},
        // The base's last line is empty (the text ends in a break) and mine typed on it.
        KeyedMergeCase{"TypedOnTheLastLineAfterABreak", L(u"a\nb\n"), L(u"a\nb\nmine"),
                       L(u"A\nb\n"), L(u"A\nb\nmine"), false},
        KeyedMergeCase{"ABreakAddedAtTheEnd", L(u"a\nb"), L(u"a\nb\n"), L(u"A\nb"), L(u"A\nb\n"),
                       false},
        // Lines added and removed before the lines neither side changed move them on each side
        // by another count.
        KeyedMergeCase{"ShiftedDifferentlyOnEachSide", L(u"p\nq\nr\ns\nt"),
                       L(u"new1\nnew2\np\nq\nr\ns\nt"), L(u"q\nr\ns\nT"),
                       L(u"new1\nnew2\nq\nr\ns\nT"), false},
        KeyedMergeCase{"ClashBetweenKeptLines", L(u"aa\nbb\ncc\ndd"), L(u"aa\nmine\ncc\ndd"),
                       L(u"aa\ntheirs\ncc\ndd"), L(u"aa\nmine\ntheirs\ncc\ndd"), true},
        KeyedMergeCase{"ReplacementCharacters", u"\uFFFD\r\nb\r\nc", u"\uFFFD\r\nB\r\nc",
                       u"\uFFFD\r\nb\r\nc\uFFFD", u"\uFFFD\r\nB\r\nc\uFFFD", false},
        // Lines of one length that differ: the hash alone would take them for one.
        KeyedMergeCase{"LinesOfOneLength", L(u"ab\ncd\nef"), L(u"ab\nxy\nef"), L(u"ab\ncd\nEF"),
                       L(u"ab\nxy\nEF"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// "MM" and "bb" share every part of their keys here: as if a line typed over "bb" had met it by
// chance.
LineKey Colliding(std::u16string_view line) {
  return KeyOfLine(line == u"MM" ? std::u16string_view(u"bb") : line);
}

struct CollisionCase {
  const char* name;
  std::u16string base, mine, theirs;

  friend void PrintTo(const CollisionCase& c, std::ostream* out) { *out << c.name; }
};

class CollisionTest : public testing::TestWithParam<CollisionCase> {};

// A side's line that collides with the base's looks kept; the other side holds the base's own
// line there. Taking either would lose the other's words: nothing is merged, and the note keeps
// its text while the file's goes aside.
TEST_P(CollisionTest, KeysThatCollideWhereBothSidesHoldALineMergeNothing) {
  const CollisionCase& c = GetParam();
  const LineHashes base = LineHashes::Of(c.base, &Colliding);
  EXPECT_FALSE(MergeLines(base, c.mine, c.theirs)) << "a merge with a line lost";
  ASSERT_TRUE(MergeLines(c.base, c.mine, c.theirs)) << "the texts merge where keys differ";

  const auto digest = [](const std::u16string& text) {
    NoteState note;
    note.Text = text;
    return NoteDigest::Of(note);
  };
  EditInputs in;
  in.base = digest(c.base);
  in.fileText = in.base;
  in.takenText = in.base;
  in.mine = digest(c.mine);
  in.theirs = digest(c.theirs);
  in.baseText = &base;
  in.myText = &c.mine;
  in.theirText = &c.theirs;
  const EditPlan plan = PlanEdit(in);
  EXPECT_EQ(plan.text, EditPlan::Text::kKeepTheirsAside);
  EXPECT_TRUE(plan.KeepsTheirsAside());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CollisionTest,
    testing::Values(
        // Typed over "bb" by the note; the file only added a line after it.
        CollisionCase{"TypedByTheNote", L(u"aa\nbb\ncc"), L(u"aa\nMM\ncc"), L(u"aa\nbb\ncc\ndd")},
        // Written over "bb" in the file; the note only added a line after it.
        CollisionCase{"WrittenInTheFile", L(u"aa\nbb"), L(u"aa\nbb\nnew"), L(u"aa\nMM")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vokil
