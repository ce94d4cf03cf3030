// The typing limit: how the note measures text, where it cuts an input that does not fit (never
// inside a character), how many characters it says were refused, and its wording.
#include "core/window/typing_limit.h"

#include <gtest/gtest.h>

#include <string>

#include "core/window/text_format.h"

namespace vokil {
namespace {

// Characters made of more than one UTF-16 unit or code point.
constexpr char16_t kGrin[] = u"\U0001F600";                                 // 2 units
// Three surrogate pairs and two joiners make 3 * 2 + 2 = 8 units, which count as one visible
// character.
constexpr char16_t kFamily[] = u"\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 8 units
constexpr char16_t kThumbTone[] = u"\U0001F44D\U0001F3FD";                  // 4 units
constexpr char16_t kHeart[] = u"\u2764\uFE0F";                              // 2 units
// Two regional indicators, each a surrogate pair, form one flag; four in a row are two flags, not
// one character.
constexpr char16_t kFlag[] = u"\U0001F1EF\U0001F1F5";                       // 4 units
// The base is one unit and the selector after it is a surrogate pair, so a cut could fall in two
// wrong places.
constexpr char16_t kKatsuraVariant[] = u"\u845B\U000E0100";                 // 3 units
constexpr char16_t kGa[] = u"\u304B\u3099";                                 // か + voiced mark
constexpr char16_t kPa[] = u"\u306F\u309A";                                 // は + semi-voiced
// The spacing voiced marks are characters of their own, not marks of the kana before them.
constexpr char16_t kKaSpacingMark[] = u"\u304B\u309B";                      // か + ゛
constexpr char16_t kHaSpacingMark[] = u"\u306F\u309C";                      // は + ゜
constexpr char16_t kEAcute[] = u"e\u0301";

// Zero or negative `times` gives an empty text.
std::u16string Repeat(std::u16string_view piece, int times) {
  std::u16string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// `room` and `refused` use different measures. Room is in note length, where a lone CR or LF takes
// two, while refused counts visible characters. For "a\nb" with room 2, "a" takes 1, the break
// does not fit in the 1 left, and the break and "b" make 2 refused.
struct FitCase {
  const char* name;
  std::u16string text;
  // May be negative, which has to act like zero.
  int room;
  std::u16string fits;  // the head that goes in
  int refused;          // characters as the user sees them
};

// Joins pieces given as arrays, literals or strings; two character arrays cannot be joined with +.
// The views are copied into the result before the call returns.
std::u16string Cat(std::initializer_list<std::u16string_view> pieces) {
  std::u16string text;
  for (const auto piece : pieces) text += piece;
  return text;
}

class FitToRoomTest : public testing::TestWithParam<FitCase> {};

// `units` is an index into the text, not an amount of room used: "a\r" is 2 units but fills room
// for 3.
TEST_P(FitToRoomTest, KeepsTheLongestHeadOfWholeCharactersThatFits) {
  const FitCase& c = GetParam();
  const TypingFit fit = FitToRoom(c.text, c.room);
  // substr would quietly shorten a count that runs past the end, so the bound is checked first.
  ASSERT_LE(fit.units, c.text.size());
  EXPECT_EQ(ToUtf8(c.text.substr(0, fit.units)), ToUtf8(c.fits));
  EXPECT_EQ(fit.refused, c.refused);
  // Checks the row itself: the expected head must fit the room, with negative room taken as 0.
  EXPECT_LE(NoteLength(c.fits), std::max(0, c.room));
}

// Filling stops at the first character that does not fit, even if a later one would: with room 1,
// the accented e is refused and the x after it too. Room can stay unused, as when あ and が take 3
// of 4 and the next kana needs 2. Two flags need 8, so room 6 takes one. A mark with no letter
// before it, or a stray half of a pair, counts as a character of its own, and a joiner does not
// tie a line break to the letter before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitToRoomTest,
    testing::Values(
        FitCase{"Ascii", u"abcdef", 4, u"abcd", 2},
        FitCase{"ExactFit", u"abc", 3, u"abc", 0},
        FitCase{"MoreRoomThanText", u"abc", 10000, u"abc", 0},
        FitCase{"ZeroRoom", u"abc", 0, u"", 3},
        FitCase{"NegativeRoom", u"abc", -5, u"", 3},
        FitCase{"Empty", u"", 0, u"", 0},
        FitCase{"CrLfAtTheBoundaryStaysWhole", u"ab\r\ncd", 3, u"ab", 3},
        FitCase{"CrLfJustFits", u"ab\r\ncd", 4, u"ab\r\n", 2},
        FitCase{"LoneLfCountsTwo", u"a\nb", 2, u"a", 2},
        FitCase{"LoneCrCountsTwo", u"a\rb", 3, u"a\r", 1},
        FitCase{"SurrogatePairAtTheBoundary", Cat({u"a", kGrin, u"b"}), 2, u"a", 2},
        FitCase{"SurrogatePairJustFits", Cat({u"a", kGrin, u"b"}), 3, Cat({u"a", kGrin}), 1},
        FitCase{"OneUnitLeftForAnEmoji", kGrin, 1, u"", 1},
        FitCase{"KanaWithItsVoicedMark", Cat({kGa, u"き"}), 1, u"", 2},
        FitCase{"KanaWithItsVoicedMarkFits", Cat({kGa, u"き"}), 2, kGa, 1},
        FitCase{"KanaWithItsSemiVoicedMark", Cat({kPa, u"き"}), 1, u"", 2},
        FitCase{"KanaWithItsSemiVoicedMarkFits", Cat({kPa, u"き"}), 2, kPa, 1},
        FitCase{"SemiVoicedMarkAtTheLimit", Cat({u"あ", kGa, kPa}), 4, Cat({u"あ", kGa}), 1},
        FitCase{"SpacingVoicedMarkGoesAlone", kKaSpacingMark, 1, u"\u304B", 1},
        FitCase{"SpacingSemiVoicedMarkGoesAlone", kHaSpacingMark, 1, u"\u306F", 1},
        FitCase{"LetterWithItsAccent", Cat({kEAcute, u"x"}), 1, u"", 2},
        FitCase{"LetterWithTwoAccents", u"e\u0301\u0302x", 2, u"", 2},
        FitCase{"AccentAfterTheLastFittingLetter", Cat({u"ab", kEAcute}), 2, u"ab", 1},
        FitCase{"ZwjFamilyOneShort", kFamily, 7, u"", 1},
        FitCase{"ZwjFamilyFits", Cat({kFamily, u"!"}), 8, kFamily, 1},
        FitCase{"VariationSelector", Cat({kHeart, u"!"}), 1, u"", 2},
        FitCase{"IdeographicVariationSelector", kKatsuraVariant, 2, u"", 1},
        FitCase{"SkinTone", Cat({kThumbTone, u"a"}), 3, u"", 2},
        FitCase{"Flag", Cat({kFlag, kFlag}), 6, kFlag, 1},
        FitCase{"MarkAtTheStartGoesAlone", u"\u0301a", 1, u"\u0301", 1},
        FitCase{"StrayHalfOfAPair", u"\xD83D" u"ab", 2, u"\xD83D" u"a", 1},
        FitCase{"TwentyEmojiFiveGoIn", Repeat(kGrin, 20), 10, Repeat(kGrin, 5), 15},
        FitCase{"LineBreakAfterAMarkIsNotJoined", u"a\u200D\r\nb", 2, u"a\u200D", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Both lengths are given for the same text because they part ways at line breaks and at characters
// of several units.
struct LengthCase {
  const char* name;
  std::u16string text;
  // UTF-16 units, with each line break counted as two, however it is written.
  int noteLength;
  int visibleLength;
};

class LengthTest : public testing::TestWithParam<LengthCase> {};

TEST_P(LengthTest, CountsLineBreaksAsTwoAndCharactersAsTheUserSeesThem) {
  EXPECT_EQ(NoteLength(GetParam().text), GetParam().noteLength);
  EXPECT_EQ(VisibleLength(GetParam().text), GetParam().visibleLength);
}

// CR LF is one break, so "a\r\nb" has length 4 and 3 visible characters, the same as with a lone
// CR or LF. Two CRs are two breaks: 4 and 2. The line and paragraph separators are one unit each
// but also count as two.
INSTANTIATE_TEST_SUITE_P(
    Cases, LengthTest,
    testing::Values(LengthCase{"Empty", u"", 0, 0}, LengthCase{"Ascii", u"abc", 3, 3},
                    LengthCase{"CrLf", u"a\r\nb", 4, 3}, LengthCase{"LoneLf", u"a\nb", 4, 3},
                    LengthCase{"LoneCr", u"a\rb", 4, 3}, LengthCase{"CrCr", u"\r\r", 4, 2},
                    LengthCase{"LineSeparators", u"\u2028\u2029", 4, 2},
                    LengthCase{"Emoji", Repeat(kGrin, 3), 6, 3},
                    LengthCase{"Family", kFamily, 8, 1}, LengthCase{"Kana", kGa, 2, 1},
                    LengthCase{"KanaSemiVoiced", kPa, 2, 1},
                    LengthCase{"KanaSpacingMarks", Cat({kKaSpacingMark, kHaSpacingMark}), 4, 4},
                    LengthCase{"TrailingZwj", u"a\u200D", 2, 1},
                    LengthCase{"Japanese", u"きょう", 3, 3}),
    [](const auto& info) { return std::string(info.param.name); });

struct MarkCase {
  const char* name;
  std::u16string mark;  // one code point that belongs to the character before it
};

class MarkTest : public testing::TestWithParam<MarkCase> {};

// At the limit a mark goes in with its letter or not at all, and counts as no character of its
// own.
TEST_P(MarkTest, StaysWithTheLetterBeforeIt) {
  // Length 2 for a mark of one unit, 3 for one stored as a surrogate pair, such as U+E0100.
  const std::u16string marked = u"a" + GetParam().mark;
  // The "b" shows that a new character starts after the mark, and gives the exact fit below
  // something to refuse.
  const std::u16string text = marked + u"b";
  EXPECT_EQ(VisibleLength(text), 2);
  // One short of the pair, the bare "a" would fit, but taking it would cut off its mark, so
  // nothing goes in and both characters are refused.
  const TypingFit short_of_it = FitToRoom(text, NoteLength(marked) - 1);
  EXPECT_EQ(short_of_it.units, 0u);
  EXPECT_EQ(short_of_it.refused, 2);
  // With exactly enough room the letter and its mark go in together, and "b" is the one refused.
  const TypingFit just = FitToRoom(text, NoteLength(marked));
  EXPECT_EQ(just.units, marked.size());
  EXPECT_EQ(just.refused, 1);
}

// The first and the last of each kind of mark, as far as Unicode assigns them.
INSTANTIATE_TEST_SUITE_P(
    Marks, MarkTest,
    testing::Values(MarkCase{"CombiningGrave", u"\u0300"}, MarkCase{"CombiningLatinX", u"\u036F"},
                    MarkCase{"ExtendedDoubledCircumflex", u"\u1AB0"},
                    MarkCase{"ExtendedLatinSmallInsularT", u"\u1ACE"},
                    MarkCase{"SupplementDottedGrave", u"\u1DC0"},
                    MarkCase{"SupplementArrowheadsBelow", u"\u1DFF"},
                    MarkCase{"ForSymbolsLeftHarpoon", u"\u20D0"},
                    MarkCase{"ForSymbolsKeycap", u"\u20E3"},
                    MarkCase{"ForSymbolsAsterisk", u"\u20F0"},
                    MarkCase{"KanaVoiced", u"\u3099"}, MarkCase{"KanaSemiVoiced", u"\u309A"},
                    MarkCase{"VariationSelector1", u"\uFE00"},
                    MarkCase{"VariationSelector16", u"\uFE0F"},
                    MarkCase{"HalfMarkLigatureLeft", u"\uFE20"},
                    MarkCase{"HalfMarkTitloRight", u"\uFE2F"},
                    MarkCase{"VariationSelector17", u"\U000E0100"},
                    MarkCase{"VariationSelector256", u"\U000E01EF"},
                    MarkCase{"LightSkinTone", u"\U0001F3FB"},
                    MarkCase{"DarkSkinTone", u"\U0001F3FF"}, MarkCase{"TagSpace", u"\U000E0020"},
                    MarkCase{"CancelTag", u"\U000E007F"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TypingLimitTest, AnInputMethodCommitGoesInWholeOrNotAtAll) {
  EXPECT_EQ(FitWhole(u"きょう", 3).units, 3u);
  EXPECT_EQ(FitWhole(u"きょう", 3).refused, 0);
  // FitToRoom would take two of these characters; FitWhole takes none and reports all three as
  // refused.
  EXPECT_EQ(FitWhole(u"きょう", 2).units, 0u);
  EXPECT_EQ(FitWhole(u"きょう", 2).refused, 3);
  EXPECT_EQ(FitWhole(kFamily, 7).refused, 1);
  // The text needs 1 + 2 = 3. The refused count is 2, as the line break is one visible character.
  EXPECT_EQ(FitWhole(u"a\r\n", 2).refused, 2);
}

// The room is the limit less what remains once the selection is gone, and not below zero. With
// 12000 in the note and 1000 selected, 11000 remain, so there is none; with all 12000 selected the
// full limit is free.
TEST(TypingLimitTest, RoomCountsTheSelectionAsReplaced) {
  EXPECT_EQ(RoomLeft(0, 0), kTypingLimit);
  EXPECT_EQ(RoomLeft(9999, 0), 1);
  EXPECT_EQ(RoomLeft(10000, 0), 0);
  EXPECT_EQ(RoomLeft(12000, 0), 0);
  EXPECT_EQ(RoomLeft(12000, 1000), 0);
  EXPECT_EQ(RoomLeft(12000, 12000), kTypingLimit);
  // 50 of the 100 stay, so 9950 can still go in.
  EXPECT_EQ(RoomLeft(100, 50), kTypingLimit - 50);
}

TEST(TypingLimitTest, TheNoticeSaysWhatWasRefusedAndHow) {
  // The messages below spell out 10000, and the room test above uses lengths around it, so a
  // changed limit shows up here first.
  EXPECT_EQ(kTypingLimit, 10000);
  // The count goes into the sentence and the input kind chooses its verb, pasting or typing.
  EXPECT_EQ(ToUtf8(TypingLimitMessage(15, InputKind::Paste)),
            "文字数が上限の10000文字に達したため、15文字を貼り付けられませんでした。");
  EXPECT_EQ(ToUtf8(TypingLimitMessage(3, InputKind::Typing)),
            "文字数が上限の10000文字に達したため、3文字を入力できませんでした。");
  // A count of 0 switches to a sentence without a number, saying that no more can go in; it too
  // follows the input kind.
  EXPECT_EQ(ToUtf8(TypingLimitMessage(0, InputKind::Typing)),
            "文字数が上限の10000文字に達したため、これ以上入力できません。");
  EXPECT_EQ(ToUtf8(TypingLimitMessage(0, InputKind::Paste)),
            "文字数が上限の10000文字に達したため、これ以上貼り付けられません。");
}

}  // namespace
}  // namespace vokil
