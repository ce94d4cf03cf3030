// What an edit of the data file means for the note, decided from values alone: the line-end
// form made one, the plan for each kind of edit (take, merge, keep which side aside), and a
// sync tool's conflict copy.
#include "core/window/reconcile.h"

#include <gtest/gtest.h>

#include <string>

#include "core/window/line_ends.h"

namespace vokil {
namespace {

struct LineEndsCase {
  std::u16string given, crLf;
};

class WithCrLfTest : public ::testing::TestWithParam<LineEndsCase> {};

TEST_P(WithCrLfTest, MakesEveryLineEndCrLfAndKeepsEveryLine) {
  EXPECT_EQ(WithCrLf(GetParam().given), GetParam().crLf);
  EXPECT_EQ(HasLoneLineEnds(GetParam().given), GetParam().given != GetParam().crLf);
  EXPECT_FALSE(HasLoneLineEnds(WithCrLf(GetParam().given)));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WithCrLfTest,
    ::testing::Values(LineEndsCase{u"", u""}, LineEndsCase{u"one line", u"one line"},
                      LineEndsCase{u"a\r\nb\r\n", u"a\r\nb\r\n"},
                      LineEndsCase{u"a\nb\n", u"a\r\nb\r\n"},
                      LineEndsCase{u"a\rb\r", u"a\r\nb\r\n"}, LineEndsCase{u"\n\n", u"\r\n\r\n"},
                      LineEndsCase{u"\r\r\n", u"\r\n\r\n"}, LineEndsCase{u"a\n\rb", u"a\r\n\r\nb"},
                      LineEndsCase{u"x\r\ny\nz\rw", u"x\r\ny\r\nz\r\nw"},
                      LineEndsCase{u"\r", u"\r\n"}, LineEndsCase{u"あ\nい", u"あ\r\nい"}));

// A line end that is not CR LF, or a separator, is found wherever it is in a long text: within
// and across the blocks the scan goes by, and in the units after the last whole block.
TEST(LineEndsTest, FindsALoneLineEndOrASeparatorAnywhere) {
  std::u16string clean;
  while (clean.size() < 300) clean += u"あいう\r\n";
  EXPECT_FALSE(HasLoneLineEnds(clean));
  EXPECT_FALSE(HasLineSeparators(clean));
  for (std::size_t at = 0; at <= clean.size(); ++at) {
    SCOPED_TRACE(at);
    for (const char16_t lone : {u'\r', u'\n'}) {
      std::u16string text = clean;
      text.insert(at, 1, lone);
      EXPECT_TRUE(HasLoneLineEnds(text));
      EXPECT_FALSE(HasLoneLineEnds(WithCrLf(text)));
    }
    for (const char16_t separator : {u'\u2028', u'\u2029'}) {
      std::u16string text = clean;
      text.insert(at, 1, separator);
      EXPECT_TRUE(HasLineSeparators(text));
      EXPECT_EQ(HasLoneLineEnds(text), at > 0 && clean[at - 1] == u'\r');  // between CR and LF
    }
    // Its neighbours are no separators.
    EXPECT_FALSE(HasLineSeparators(std::u16string(clean).insert(at, u"\u2027\u202A")));
  }
}

// A note's digest from its text, its frame's left edge and its font size.
NoteDigest Digest(const std::u16string& text, float left = 2280, float font = 12) {
  NoteState note;
  note.FontSize = font;
  note.Width = 6810;
  note.Height = 4500;
  note.Top = 1455;
  note.Left = left;
  note.Text = text;
  return NoteDigest::Of(note);
}

struct EditCase {
  const char* name;
  // The texts: what the note and the file last agreed on, what came from the file last, the
  // note's now, the file's now; and the text before the note's last write ("" for none), which
  // the plan never merges back.
  std::u16string base, taken, mine, theirs, prior;
  bool textsKnown;  // held (under the merge's bound), or too long to hold
  EditPlan::Text text;
  std::u16string merged = {};  // for kTakeMerged
  bool clashed = false;
  bool keepTypedAside = false;
};

class PlanEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(PlanEditTest, PlansTheTextAsTheEditAsks) {
  const EditCase& c = GetParam();
  EditInputs in;
  in.base = Digest(c.base);
  in.fileText = in.base;
  in.takenText = Digest(c.taken);
  in.mine = Digest(c.mine);
  in.theirs = Digest(c.theirs);
  if (c.textsKnown) {
    in.baseText = &c.base;
    in.myText = &c.mine;
    in.theirText = &c.theirs;
  }
  const EditPlan plan = PlanEdit(in);
  EXPECT_EQ(plan.text, c.text);
  EXPECT_EQ(plan.keepTypedAside, c.keepTypedAside);
  if (c.text == EditPlan::Text::kTakeMerged) {
    EXPECT_EQ(plan.merged.text, c.merged);
    EXPECT_EQ(plan.merged.clashed, c.clashed);
    EXPECT_EQ(plan.KeepsTheirsAside(), c.clashed);
  }
  EXPECT_FALSE(plan.takeFrame);
  EXPECT_FALSE(plan.takeFontSize);
}

using T = EditPlan::Text;
INSTANTIATE_TEST_SUITE_P(
    Edits, PlanEditTest,
    ::testing::Values(
        EditCase{"nothing_changed", u"a", u"a", u"a", u"a", u"", true, T::kKeep},
        EditCase{"only_the_note_typed", u"a", u"a", u"a\r\nb", u"a", u"", true, T::kKeep},
        EditCase{"only_the_file_changed", u"a", u"a", u"a", u"a\r\nb", u"", true, T::kTakeTheirs},
        EditCase{"both_made_the_same_change", u"a", u"a", u"a\r\nb", u"a\r\nb", u"", true,
                 T::kKeep},
        EditCase{"both_changed_other_lines", u"a\r\nb\r\nc", u"a\r\nb\r\nc", u"A\r\nb\r\nc",
                 u"a\r\nb\r\nC", u"", true, T::kTakeMerged, u"A\r\nb\r\nC"},
        EditCase{"both_changed_one_line", u"a\r\nb", u"a\r\nb", u"a\r\nmine", u"a\r\ntheirs", u"",
                 true, T::kTakeMerged, u"a\r\nmine\r\ntheirs", true},
        EditCase{"both_changed_the_head_alike_and_a_line_after_it_differently",
                 u"p\r\nq\r\nr", u"p\r\nq\r\nr", u"P\r\nq\r\nR", u"P\r\nZ\r\nr", u"", true,
                 T::kTakeMerged, u"P\r\nq\r\nZ\r\nR", true},
        EditCase{"both_changed_a_large_note", u"a", u"a", u"a\r\nb", u"a\r\nc", u"", false,
                 T::kKeepTheirsAside},
        // Typed in this run and saved; the file then lost those lines (a backup put back).
        EditCase{"an_old_copy_of_a_large_note", u"a\r\nb", u"a", u"a\r\nb", u"a", u"", false,
                 T::kTakeTheirs, u"", false, true},
        EditCase{"an_edit_that_keeps_every_typed_line", u"a\r\nb", u"a", u"a\r\nb", u"a\r\nb\r\nc",
                 u"", true, T::kTakeTheirs},
        // Nothing unsaved: the edit is the person's, also one that drops the note's last line.
        EditCase{"a_line_the_note_wrote_deleted_elsewhere", u"a\r\nb", u"a", u"a\r\nb", u"a", u"a",
                 true, T::kTakeTheirs, u"", false, true},
        EditCase{"a_line_the_note_wrote_corrected_elsewhere", u"a\r\nb", u"a\r\nb", u"a\r\nb",
                 u"a\r\nB", u"a", true, T::kTakeTheirs}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlanEditTest, TheFrameAndFontSizeAreTakenOnlyWhereTheFileAloneChangedThem) {
  const std::u16string text = u"same";
  struct {
    float baseLeft, myLeft, theirLeft, baseFont, myFont, theirFont;
    bool frame, font;
  } cases[] = {
      {2280, 2280, 3000, 12, 12, 14, true, true},    // only the file moved and resized
      {2280, 1500, 3000, 12, 16, 14, false, false},  // both did
      {2280, 1500, 2280, 12, 16, 12, false, false},  // only the note did
  };
  for (const auto& c : cases) {
    EditInputs in;
    in.base = Digest(text, c.baseLeft, c.baseFont);
    in.fileText = in.base;
    in.takenText = in.base;
    in.mine = Digest(text, c.myLeft, c.myFont);
    in.theirs = Digest(text, c.theirLeft, c.theirFont);
    const EditPlan plan = PlanEdit(in);
    EXPECT_EQ(plan.takeFrame, c.frame) << c.theirLeft;
    EXPECT_EQ(plan.takeFontSize, c.font) << c.theirFont;
    EXPECT_EQ(plan.text, T::kKeep);
  }
}

TEST(PlanEditTest, AMergedTextKeepsTheNotesOwnFrame) {
  const std::u16string base = u"a\r\nb\r\nc", mine = u"A\r\nb\r\nc", theirs = u"a\r\nb\r\nC";
  EditInputs in;
  in.base = Digest(base);
  in.fileText = in.base;
  in.takenText = in.base;
  in.mine = Digest(mine);
  in.theirs = Digest(theirs, 9000);  // another machine's place on its own screens
  in.baseText = &base;
  in.myText = &mine;
  in.theirText = &theirs;
  const EditPlan plan = PlanEdit(in);
  EXPECT_EQ(plan.text, T::kTakeMerged);
  EXPECT_FALSE(plan.takeFrame);
}

// Whether an edit holds every typed line is answered only for texts within the merge's bound:
// past it the answer is no, even for a text at hand that holds them, and the typed text goes
// aside.
TEST(HoldsEveryLineOfTheNoteTest, AnswersYesOnlyWithinTheMergeBound) {
  const std::u16string typed = u"monday\r\ntuesday";
  const std::u16string small = typed + u"\r\nwednesday";
  const std::u16string large = small + u"\r\n" + std::u16string(kLongestMergedText, u'x');
  const std::u16string largeTyped = typed + u"\r\n" + std::u16string(kLongestMergedText, u'y');
  const std::u16string largeBoth = largeTyped + u"\r\nmore";
  const struct {
    const std::u16string *text, *mine;
    bool holds;
  } cases[] = {
      {&small, &typed, true},  {&typed, &small, false},     {&large, &typed, false},
      {&small, &large, false}, {&largeBoth, &largeTyped, false}, {nullptr, &typed, false},
      {&small, nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HoldsEveryLineOfTheNote(c.text, c.mine), c.holds)
        << (c.text ? c.text->size() : 0) << " " << (c.mine ? c.mine->size() : 0);
  }
  EditInputs in;
  in.base = Digest(typed);
  in.fileText = in.base;
  in.takenText = Digest(u"monday");
  in.mine = in.base;
  in.theirs = Digest(large);
  in.theirText = &large;
  in.myText = &typed;
  const EditPlan plan = PlanEdit(in);
  EXPECT_EQ(plan.text, T::kTakeTheirs);
  EXPECT_TRUE(plan.keepTypedAside);
}

TEST(PlanConflictCopyTest, BringsOnlyWhatTheNoteLacks) {
  const std::u16string base = u"a\r\nb";
  const std::u16string mine = u"a\r\nb\r\nmine";
  {
    const CopyPlan plan = PlanConflictCopy(mine, u"a\r\nb", nullptr, &base);
    EXPECT_EQ(plan.outcome, CopyPlan::Outcome::kNothingNew);
  }
  {
    const CopyPlan plan = PlanConflictCopy(mine, u"a\r\nb\r\ntheirs", nullptr, &base);
    ASSERT_EQ(plan.outcome, CopyPlan::Outcome::kMerged);
    EXPECT_EQ(plan.merged.text, u"a\r\nb\r\nmine\r\ntheirs");
  }
  {
    // No common ancestor known: the copy's lines the note lacks are put in, none of the note's
    // lines lost.
    const CopyPlan plan = PlanConflictCopy(mine, u"x\r\na\r\nb", nullptr, nullptr);
    ASSERT_EQ(plan.outcome, CopyPlan::Outcome::kMerged);
    EXPECT_TRUE(HoldsEveryLine(plan.merged.text, mine));
    EXPECT_TRUE(HoldsEveryLine(plan.merged.text, u"x\r\na\r\nb"));
    EXPECT_TRUE(plan.merged.clashed) << "both versions are in, so the copy is said as a clash";
  }
}

// A sync tool kept the note's own last write aside when another machine's, written from the same
// text, replaced it: merged against that text, both machines' lines are in, each once.
TEST(PlanConflictCopyTest, TheNotesOwnWriteKeptAsideIsMergedAgainstWhatItCameFrom) {
  const std::u16string ancestor = u"one\r\ntwo\r\nthree";
  const std::u16string mine = u"one alpha\r\ntwo\r\nthree";  // the other machine's, taken
  const std::u16string copy = u"one\r\ntwo\r\nthree beta";   // this note's write, kept aside
  const CopyPlan plan = PlanConflictCopy(mine, copy, &ancestor, &mine);
  ASSERT_EQ(plan.outcome, CopyPlan::Outcome::kMerged);
  EXPECT_EQ(plan.merged.text, u"one alpha\r\ntwo\r\nthree beta");
  // Against the note's own text as the base, the merge would drop its line: not taken so.
  const CopyPlan unsure = PlanConflictCopy(mine, copy, nullptr, &mine);
  EXPECT_TRUE(HoldsEveryLine(unsure.merged.text, mine));
}

// A copy of another note altogether (its lines share nothing with this one's but blank lines) is
// not woven into the note at the blank lines: its lines come after the note's, in their order.
TEST(PlanConflictCopyTest, AnotherNoteComesAfterTheNotesTextAsOneBlock) {
  const std::u16string mine = u"groceries\r\n\r\nmilk\r\n\r\nbread";
  const std::u16string theirs = u"meeting\r\n\r\nagenda\r\n\r\nminutes\r\n";
  const CopyPlan plan = PlanConflictCopy(mine, theirs, nullptr, nullptr);
  ASSERT_EQ(plan.outcome, CopyPlan::Outcome::kAppended);
  EXPECT_EQ(plan.merged.text, mine + u"\r\nmeeting\r\nagenda\r\nminutes\r\n");
  // Lines of blanks only, the ideographic space a Japanese keyboard types among them, are no
  // words in common either.
  const std::u16string japanese = u"買い物\r\n\u3000\r\n牛乳\r\n \t\u3000";
  const std::u16string other = u"会議\r\n\u3000\r\n議事録\r\n \t\u3000";
  const CopyPlan apart = PlanConflictCopy(japanese, other, nullptr, nullptr);
  ASSERT_EQ(apart.outcome, CopyPlan::Outcome::kAppended);
  EXPECT_EQ(apart.merged.text, japanese + u"\r\n会議\r\n議事録");
}

// An edit whose text gained replacement characters is damaged; one with no more than the note
// or the base already had is not. Either way the file's font size is taken where only it
// changed.
TEST(PlanEditTest, AnEditIsDamagedOnlyByReplacementCharactersThatNeitherTheNoteNorTheBaseHad) {
  const std::u16string base = u"a", mine = u"a\r\n\uFFFD", theirs = u"a\r\n\uFFFD\r\nb";
  const struct {
    std::size_t their, my, base;
    bool damaged;
  } cases[] = {{1, 0, 0, true}, {1, 1, 0, false}, {1, 0, 1, false}, {2, 1, 0, true},
               {0, 0, 0, false}};
  for (const auto& c : cases) {
    EditInputs in;
    in.base = Digest(base);
    in.fileText = in.base;
    in.takenText = in.base;
    in.mine = Digest(mine);
    in.theirs = Digest(theirs, 2280, 14);
    in.theirReplacements = c.their;
    in.myReplacements = c.my;
    in.baseReplacements = c.base;
    const EditPlan plan = PlanEdit(in);
    EXPECT_EQ(plan.damagedText, c.damaged) << c.their << c.my << c.base;
    EXPECT_TRUE(plan.takeFontSize) << c.their << c.my << c.base;
  }
}

}  // namespace
}  // namespace vokil
