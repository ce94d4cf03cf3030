// The note's history: which versions thinning lets go as they age, when the note takes a
// version (before its first write, before a text replaced as a whole, while it changes, before a
// restore), the list, and the way back as one change the user's undo takes back. Against the
// in-memory desktop, with real files and clocks the test moves.
#include "core/store/note_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/store/utf8.h"
#include "core/window/line_merge.h"
#include "core/window/note_history.h"
#include "core/window/note_window.h"
#include "core/window/text_format.h"
#include "tests/core/store/store_test_support.h"
#include "tests/core/window/fake_window_services.h"

namespace vokil {
namespace {

using namespace std::chrono_literals;
using testing::Utf8;

// ---------------------------------------------------------------------------------------------
// Thinning, as a table: versions at times before `now`, and which go.

CivilTime Ago(std::int64_t seconds) {
  // 2027-01-31 12:00:00 less `seconds`, as a calendar time.
  const std::int64_t s = SecondsOf({2027, 1, 31, 12, 0, 0}) - seconds;
  const auto day = std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{
      std::chrono::seconds{s}});
  const std::chrono::year_month_day date{day};
  const std::int64_t inDay = s - day.time_since_epoch().count() * 86400;
  return {int(date.year()),  int(unsigned(date.month())), int(unsigned(date.day())),
          int(inDay / 3600), int(inDay / 60 % 60),        int(inDay % 60)};
}

constexpr std::int64_t kMin = 60, kHour = 3600, kDay = 86400;

struct ThinCase {
  const char* name;
  std::vector<std::int64_t> ages;  // seconds before now, oldest first
  std::vector<std::size_t> removed;
  std::vector<std::size_t> unique = {};  // versions that hold words their newer one does not
  std::int64_t size = 10;                // each version's size
  std::int64_t bound = kHistoryBound;
  std::size_t lost = 0;
};

class ThinningTest : public ::testing::TestWithParam<ThinCase> {};

TEST_P(ThinningTest, KeepsWhatItShould) {
  const ThinCase& c = GetParam();
  std::vector<VersionAge> versions;
  for (const std::int64_t age : c.ages) versions.push_back({Ago(age), c.size});
  std::vector<std::pair<std::size_t, std::size_t>> asked;
  const ThinningPlan plan =
      PlanThinning(versions, Ago(0), c.bound, [&](std::size_t candidate, std::size_t newer) {
        asked.emplace_back(candidate, newer);
        EXPECT_LT(candidate, newer);
        return std::find(c.unique.begin(), c.unique.end(), candidate) == c.unique.end();
      });
  EXPECT_EQ(plan.remove, c.removed);
  EXPECT_EQ(plan.lostForTheBound, c.lost);
}

INSTANTIATE_TEST_SUITE_P(
    Ages, ThinningTest,
    ::testing::Values(
        ThinCase{"NothingToThin", {}, {}},
        // Every version of the last hour stays.
        ThinCase{"TheLastHourWhole", {50 * kMin, 30 * kMin, 10 * kMin, 1 * kMin, 0}, {}},
        // Past the hour, the newest of each hour stays.
        ThinCase{"OneAnHourForADay",
                 {5 * kHour + 40 * kMin, 5 * kHour + 30 * kMin, 5 * kHour + 10 * kMin,
                  3 * kHour + 50 * kMin, 3 * kHour + 20 * kMin, 10 * kMin},
                 {0, 1, 3}},
        ThinCase{"OneADayForAMonth",
                 {20 * kDay + 5 * kHour, 20 * kDay + 3 * kHour, 20 * kDay + 1 * kHour,
                  2 * kDay + 4 * kHour, 2 * kDay + 2 * kHour, 1 * kHour + 1},
                 {0, 1, 3}},
        ThinCase{"OneAWeekAfterThat",
                 {90 * kDay, 89 * kDay, 88 * kDay, 60 * kDay + 12 * kHour, 60 * kDay, 0},
                 {0, 1, 3}},
        // The only version that holds some words stays, whatever its age.
        ThinCase{"AVersionWithWordsOfItsOwnStays",
                 {5 * kHour + 40 * kMin, 5 * kHour + 30 * kMin, 5 * kHour + 10 * kMin, 0},
                 {0},
                 {1}},
        // Past the bound the oldest go, even one with words of its own, and that is told; the
        // newest stays though it alone is over the bound.
        ThinCase{"TheBoundTakesTheOldest",
                 {40 * kMin, 30 * kMin, 20 * kMin, 10 * kMin},
                 {0, 1},
                 {0},
                 100,
                 250,
                 1},
        ThinCase{"TheNewestStaysOverTheBound", {20 * kMin, 10 * kMin}, {0}, {}, 1000, 10, 0},
        // A clock set back (or a version from another zone) is never older than now.
        ThinCase{"AVersionFromTheFutureStays", {-2 * kDay, -1 * kDay, 0}, {}}),
    [](const ::testing::TestParamInfo<ThinCase>& info) { return std::string(info.param.name); });

TEST(ReplacesMostTest, MostOfAText) {
  EXPECT_TRUE(ReplacesMostOfTheText(6, 10));
  EXPECT_TRUE(ReplacesMostOfTheText(10, 10));
  EXPECT_FALSE(ReplacesMostOfTheText(5, 10));
  EXPECT_FALSE(ReplacesMostOfTheText(1, 1000));
  EXPECT_FALSE(ReplacesMostOfTheText(0, 0));
}

TEST(KeepsEveryLineTest, OnlyLinesThatHoldSomethingCount) {
  EXPECT_TRUE(KeepsEveryLine(u"a\r\nb", u"a\r\nnew\r\nb"));
  EXPECT_TRUE(KeepsEveryLine(u"a\r\n\r\n  \r\nb", u"b\r\na"));  // blank lines, any order
  EXPECT_TRUE(KeepsEveryLine(u"", u"anything"));
  EXPECT_FALSE(KeepsEveryLine(u"a\r\nb", u"a\r\nb changed"));
  EXPECT_FALSE(KeepsEveryLine(u"a", u""));
}

// Every line of `from` that holds something, looked up among all of `to`'s: what
// KeepsEveryLine must answer, however it finds it.
bool KeepsEveryLineWhole(std::u16string_view from, std::u16string_view to) {
  const std::vector<std::u16string_view> kept = SplitLines(to);
  for (const std::u16string_view line : SplitLines(from)) {
    if (line.find_first_not_of(u" \t\u3000") == std::u16string_view::npos) continue;
    if (std::find(kept.begin(), kept.end(), line) == kept.end()) return false;
  }
  return true;
}

// A large note changed in a few places: only the lines an edit touches can be gone, and a line
// an edit starts or ends on is one of them.
TEST(KeepsEveryLineTest, AFewEditsOfALargeNote) {
  std::u16string note;
  for (int i = 0; i < 3000; ++i) note += u"行" + FromUtf8(std::to_string(i)) + u"\r\n";
  note += u"最後";
  const auto replaced = [&note](std::u16string_view what, std::u16string_view with) {
    std::u16string text = note;
    const std::size_t at = text.find(what);
    return text.replace(at, what.size(), with);
  };
  const struct {
    const char* what;
    std::u16string to;
    bool keeps;
  } cases[] = {
      {"a line added in the middle", replaced(u"行1500\r\n", u"行1500\r\n新\r\n"), true},
      {"a line added before all", u"新\r\n" + note, true},
      {"a line added after all", note + u"\r\n新", true},
      {"a blank line taken out", replaced(u"行7\r\n", u"行7\r\n  \r\n"), true},
      {"a line moved", replaced(u"行10\r\n", u"") + u"\r\n行10", true},
      {"a line changed", replaced(u"行1500\r\n", u"行1500 改\r\n"), false},
      {"the first line changed", u"改" + note, false},
      {"the last line changed", note + u"改", false},
      {"a line taken out", replaced(u"\r\n行2000\r\n", u"\r\n"), false},
      {"two lines joined", replaced(u"行40\r\n行41", u"行40行41"), false},
      {"a line split", replaced(u"行40\r\n", u"行\r\n40\r\n"), false},
      {"words put before a line", replaced(u"\r\n行99\r\n", u"\r\n新行99\r\n"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeepsEveryLineWhole(note, c.to), c.keeps);
    EXPECT_EQ(KeepsEveryLine(note, c.to), c.keeps);
  }
  // More lines changed than a diff is made for: every line is looked up.
  std::u16string renamed = note;
  for (std::size_t at = 0; (at = renamed.find(u"行", at)) != std::u16string::npos;)
    renamed[at] = u'列';
  EXPECT_FALSE(KeepsEveryLine(note, renamed));
  EXPECT_TRUE(KeepsEveryLine(note, renamed + u"\r\n" + note));
}

// Small texts of a few lines, edited at random, against the lookup of every line.
TEST(KeepsEveryLineTest, AgreesWithLookingUpEveryLine) {
  const std::u16string_view pieces[] = {u"a", u"b", u"ab", u"\r\n", u"\r\n", u" ", u"\r", u"\n"};
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % bound;
  };
  const auto randomText = [&](std::size_t pieceCount) {
    std::u16string text;
    for (std::size_t i = 0; i < pieceCount; ++i) text += pieces[next(std::size(pieces))];
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::u16string from = randomText(next(12));
    std::u16string to = from;
    for (std::uint32_t edits = next(3) + 1; edits-- > 0;) {
      const std::size_t start = next(static_cast<std::uint32_t>(to.size() + 1));
      const std::size_t length = next(static_cast<std::uint32_t>(to.size() - start + 1));
      to.replace(start, std::min<std::size_t>(length, 3), randomText(next(3)));
    }
    ASSERT_EQ(KeepsEveryLine(from, to), KeepsEveryLineWhole(from, to))
        << Utf8(from) << " -> " << Utf8(to);
  }
}

TEST(VersionRowTest, SaysWhenWhatWhoseHowLongAndTheFirstWords) {
  HistoryFile own{"x", {{2027, 1, 3, 9, 5, 7}, "here-1", "editing", false, 1}, 10};
  const VersionRow row = RowOf(own, u"\r\n  \t\r\n　買い物：牛乳、卵\r\n二行目", "here-1");
  EXPECT_EQ(Utf8(row.when), "2027/01/03 09:05:07");
  EXPECT_EQ(Utf8(row.kind), "編集中");
  EXPECT_EQ(Utf8(row.firstWords), "買い物：牛乳、卵");
  EXPECT_EQ(Utf8(row.length), "18 文字");  // each line break one character
  HistoryFile theirs{"y", {{2027, 1, 3, 9, 5, 7}, "there-2", "merged", true, 1}, 10};
  const VersionRow other = RowOf(theirs, std::u16string(1234, u'a'), "here-1");
  EXPECT_EQ(Utf8(other.kind), "取り込んだ競合コピー（there-2）");
  EXPECT_EQ(Utf8(other.length), "1,234 文字");
  EXPECT_EQ(other.firstWords.size(), 33u);  // cut, with "…"
  EXPECT_EQ(Utf8(RowOf(own, std::nullopt, "here-1").firstWords), "（読み込めません）");
}

// ---------------------------------------------------------------------------------------------
// The note's versions, taken by the window logic.

constexpr char kFrame[] = "6810,4500,1455,2280\r\n";
std::string NoteBytes(const std::string& text) {
  return std::string("12,0,0,0\r\n") + kFrame + "\"" + text + "\"\r\n";
}

class HistoryTest : public testing::StoreDirTest {
 protected:
  static constexpr char kMachine[] = "here-abc123";

  Form1& Start() {
    form_ = std::make_unique<Form1>(
        desktop_, PathOf(), [this] { return now_; }, UserFiles{{}, {}, kMachine},
        [this] { return wall_; });
    desktop_.Run(*form_);
    return *form_;
  }
  void Type(const std::u16string& text) {
    desktop_.text = text;
    desktop_.caret = desktop_.anchor = text.size();
  }
  // Time passes on both clocks.
  void Pass(std::chrono::seconds seconds) {
    now_ += seconds;
    wall_ = CivilFrom(SecondsOf(wall_) + seconds.count());
  }
  static CivilTime CivilFrom(std::int64_t seconds) {
    return Ago(SecondsOf({2027, 1, 31, 12, 0, 0}) - seconds);
  }
  std::vector<HistoryFile> Versions() const {
    std::vector<HistoryFile> versions;
    for (HistoryFile& file : ListHistory(PathOf(kHistoryFolderName))) {
      if (!file.name.dataFile) versions.push_back(std::move(file));
    }
    return versions;
  }
  // Each version as "kind: text".
  std::vector<std::string> Taken() const {
    std::vector<std::string> taken;
    for (const HistoryFile& file : Versions()) {
      taken.push_back(file.name.kind + ": " + Utf8(ReadHistoryText(file)));
    }
    return taken;
  }

  FakeWindowServices desktop_;
  std::unique_ptr<Form1> form_;
  std::chrono::steady_clock::time_point now_{};
  CivilTime wall_{2027, 1, 3, 9, 0, 0};
};

using Expected = std::vector<std::string>;

// An untouched note writes nothing; the first write keeps the start's text first, once.
TEST_F(HistoryTest, TheStartsTextBecomesAVersionRightBeforeTheFirstWriteAndNotBefore) {
  WriteBytes(PathOf(), NoteBytes("monday"));
  Form1& form = Start();
  form.Settled();  // nothing changed: nothing written
  EXPECT_FALSE(std::filesystem::exists(PathOf(kHistoryFolderName)));
  EXPECT_EQ(desktop_.recheckDelay, -1);
  form.Unload();  // a close that writes the same text keeps no version of it
  EXPECT_FALSE(std::filesystem::exists(PathOf(kHistoryFolderName)));
  Type(u"monday\r\ntuesday");
  form.Settled();
  EXPECT_EQ(Taken(), (Expected{"start: monday"}));
  EXPECT_EQ(ReadBytes(PathOf()), NoteBytes("monday\r\ntuesday"));
  EXPECT_EQ(desktop_.recheckDelay, -1) << "no timer waits for the next version";
  // The next start with the same text takes no second version of it.
  form.Unload();
  Start();
  Type(u"monday\r\ntuesday\r\nwednesday");
  form_->Settled();
  EXPECT_EQ(Taken(), (Expected{"start: monday", "start: monday\r\ntuesday"}));
}

// A large start text is read back from the file for its version, then its memory handed back.
TEST_F(HistoryTest, ALargeStartTextReadBackForItsVersionIsHandedBack) {
  const std::string large(100000, 'a');
  WriteBytes(PathOf(), NoteBytes(large));
  Form1& form = Start();
  const int before = desktop_.handBacks;
  Type(FromUtf8(large) + u"!");
  form.Settled();
  EXPECT_EQ(Taken(), (Expected{"start: " + large}));
  EXPECT_GT(desktop_.handBacks, before);
}

// A note started blank leaves its file's text in the file: that is the start's version.
TEST_F(HistoryTest, ANoteStartedBlankKeepsTheFilesTextAsTheStartsVersion) {
  WriteBytes(PathOf(), "12,1,0,0\r\n" + std::string(kFrame) + "\"yesterday's words\"\r\n");
  Form1& form = Start();
  ASSERT_EQ(desktop_.text, u"");
  Type(u"today");
  form.Settled();
  EXPECT_EQ(Taken(), (Expected{"start: yesterday's words"}));
}

// While the user types, a version comes at most every five minutes, at a settle.
TEST_F(HistoryTest, AChangingNoteBecomesAVersionAtMostEveryFiveMinutes) {
  WriteBytes(PathOf(), NoteBytes("a"));
  Form1& form = Start();
  std::u16string text = u"a";
  for (int minute = 1; minute <= 11; ++minute) {
    Pass(60s);
    text += u"\r\n" + FromUtf8(std::to_string(minute));
    Type(text);
    form.Settled();
  }
  EXPECT_EQ(Taken(),
            (Expected{"start: a", "editing: a\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6",
                      "editing: a\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11"}));
}

// Typing or pasting over most of the note: its text becomes a version first.
TEST_F(HistoryTest, ReplacingMostOfTheTextKeepsItFirst) {
  WriteBytes(PathOf(), NoteBytes("the whole plan"));
  Form1& form = Start();
  form.SelectionAboutToBeReplaced(4, 14);  // a word: no version
  EXPECT_TRUE(Taken().empty());
  form.SelectionAboutToBeReplaced(14, 14);
  EXPECT_EQ(Taken(), (Expected{"replaced: the whole plan"}));
  Type(u"x");
  form.Settled();
  Pass(60s);
  Type(u"x and more words typed");
  form.SelectionAboutToBeReplaced(20, 22);
  EXPECT_EQ(Taken(), (Expected{"replaced: the whole plan", "replaced: x and more words typed"}));
}

// Another writer's text taken in replaces the note's: the note's text is a version first.
TEST_F(HistoryTest, AnEditTakenInKeepsTheTextItReplaces) {
  WriteBytes(PathOf(), NoteBytes("mine"));
  Form1& form = Start();
  Type(u"mine, typed on");
  form.Settled();
  Pass(60s);
  WriteBytes(PathOf(), NoteBytes("theirs alone"));
  form.NoteFileChanged();
  ASSERT_EQ(desktop_.text, u"theirs alone");
  EXPECT_EQ(Taken(), (Expected{"start: mine", "replaced: mine, typed on"}));
}

// Taking another writer's change in reads the text area's text once for the merge, the
// version and the edits all: a large note is read by no step after the first.
TEST_F(HistoryTest, AnEditTakenInReadsTheNoteOnce) {
  WriteBytes(PathOf(), NoteBytes("first\r\nsecond\r\nthird"));
  Form1& form = Start();
  Pass(60s);
  int reads = 0;
  desktop_.whileReading = [&reads] { ++reads; };
  WriteBytes(PathOf(), NoteBytes("first\r\nchanged\r\nthird"));
  form.NoteFileChanged();
  desktop_.whileReading = nullptr;
  ASSERT_EQ(desktop_.text, u"first\r\nchanged\r\nthird");
  EXPECT_EQ(Taken(), (Expected{"replaced: first\r\nsecond\r\nthird"}));
  EXPECT_LE(reads, 2);  // its digest, and its text where the texts differ
}

// An edit that only adds lines loses nothing of the note's: no version for it, so that a
// script that appends to the file every second fills no history.
TEST_F(HistoryTest, AnEditThatOnlyAddsLinesKeepsNoVersion) {
  WriteBytes(PathOf(), NoteBytes("mine"));
  Form1& form = Start();
  Type(u"mine\r\ntyped");
  form.Settled();
  ASSERT_EQ(Taken(), (Expected{"start: mine"}));
  for (int second = 1; second <= 5; ++second) {
    Pass(1s);
    std::string text = "mine\r\ntyped";
    for (int line = 1; line <= second; ++line) text += "\r\nappended " + std::to_string(line);
    WriteBytes(PathOf(), NoteBytes(text));
    form.NoteFileChanged();
    ASSERT_EQ(Utf8(desktop_.text), text);
  }
  EXPECT_EQ(Taken(), (Expected{"start: mine"}));
}

// The list, newest first, every machine's; the version chosen comes back as one change that
// the user's undo takes back, after the text it replaces became a version.
TEST_F(HistoryTest, AVersionComesBackFromTheListAsOneUndoableChange) {
  WriteBytes(PathOf(), NoteBytes("first draft"));
  Form1& form = Start();
  Type(u"second draft");
  form.Settled();
  Pass(10min);
  Type(u"third");
  form.Settled();
  ASSERT_EQ(Taken(), (Expected{"start: first draft", "editing: third"}));
  // Another machine's version, through the sync tool.
  WriteBytes(PathOf(kHistoryFolderName) / "20270103-091500_there-999999_editing.txt",
             "\xEF\xBB\xBF"
             "from there");
  desktop_.versionAnswers.push_back(2);  // the oldest: the start's
  desktop_.undoSteps.clear();
  form.MenuChosen(NoteMenuEntry::History);
  ASSERT_EQ(desktop_.versionLists.size(), 1u);
  const std::vector<VersionRow>& rows = desktop_.versionLists[0];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Utf8(rows[0].kind), "編集中（there-999999）");
  EXPECT_EQ(Utf8(rows[0].firstWords), "from there");
  EXPECT_EQ(Utf8(rows[1].firstWords), "third");
  EXPECT_EQ(Utf8(rows[2].kind), "起動時");
  EXPECT_EQ(desktop_.versionTexts, (std::vector<std::u16string>{u"first draft"}));
  EXPECT_EQ(desktop_.text, u"first draft");
  ASSERT_EQ(desktop_.appliedEdits.size(), 1u) << "one change";
  ASSERT_FALSE(desktop_.undoSteps.empty());
  EXPECT_EQ(desktop_.undoSteps.back().text, u"third") << "the undo takes it back";
  // Written soon, as any change; the restore's own text was kept before.
  ASSERT_GE(desktop_.recheckDelay, 0);
  now_ += std::chrono::milliseconds(desktop_.recheckDelay);
  form.Recheck();
  EXPECT_EQ(ReadBytes(PathOf()), NoteBytes("first draft"));
  EXPECT_EQ(Taken().size(), 3u);  // "third" was the last version already: no second copy
  // Closed without a choice: nothing changes.
  desktop_.versionAnswers.push_back(std::nullopt);
  form.MenuChosen(NoteMenuEntry::History);
  EXPECT_EQ(desktop_.text, u"first draft");
}

TEST_F(HistoryTest, ATextTypedSinceTheLastVersionBecomesOneBeforeARestore) {
  WriteBytes(PathOf(), NoteBytes("old"));
  Form1& form = Start();
  Type(u"new words");
  form.Settled();
  Pass(60s);
  Type(u"new words, more");
  desktop_.versionAnswers.push_back(0);
  form.MenuChosen(NoteMenuEntry::History);
  EXPECT_EQ(desktop_.text, u"old");
  EXPECT_EQ(Taken(), (Expected{"start: old", "restoring: new words, more"}));
}

// A history that cannot be written is said once and tried again; the note's saves go on.
TEST_F(HistoryTest, AHistoryThatCannotBeWrittenStopsNoSave) {
  WriteBytes(PathOf(), NoteBytes("a"));
  WriteBytes(PathOf(kHistoryFolderName), "a file where the folder goes");
  Form1& form = Start();
  Type(u"a b");
  form.Settled();
  EXPECT_EQ(ReadBytes(PathOf()), NoteBytes("a b"));
  EXPECT_EQ(desktop_.notice, u"") << "the caption says no failed save";
  ASSERT_EQ(desktop_.notices.size(), 1u);
  EXPECT_NE(Utf8(desktop_.notices[0]).find("以前の版を履歴のフォルダー"), std::string::npos);
  Pass(10min);
  Type(u"a b c");
  form.Settled();
  EXPECT_EQ(ReadBytes(PathOf()), NoteBytes("a b c"));
  EXPECT_EQ(desktop_.notices.size(), 1u) << "said once while it fails";
  ASSERT_GT(desktop_.recheckDelay, 0) << "tried again";
  std::filesystem::remove(PathOf(kHistoryFolderName));
  now_ += std::chrono::milliseconds(desktop_.recheckDelay);
  form.Recheck();
  EXPECT_EQ(Taken(), (Expected{"editing: a b c"}));
}

// Old versions are thinned as they age; another machine's are never touched.
TEST_F(HistoryTest, OldVersionsAreThinnedAndAnotherMachinesStay) {
  WriteBytes(PathOf(), NoteBytes("0"));
  const std::filesystem::path theirs =
      PathOf(kHistoryFolderName) / "20270101-090000_there-999999_editing.txt";
  Form1& form = Start();
  std::u16string text = u"0";
  for (int step = 1; step <= 30; ++step) {  // a line added every ten minutes for five hours
    Pass(10min);
    text += u"\r\n" + FromUtf8(std::to_string(step));
    Type(text);
    form.Settled();
    if (step == 1) WriteBytes(theirs, "\xEF\xBB\xBFtheirs");
  }
  Pass(2h);
  Type(text + u"\r\nlast");
  form.Settled();
  // The last hour's in full were those of the last hour at the end: 0; the hours before keep
  // their newest; every version held the lines of the one before, so nothing else stays.
  const std::vector<HistoryFile> versions = Versions();
  std::vector<std::string> own;
  for (const HistoryFile& file : versions) {
    if (file.name.machine == kMachine) own.push_back(Utf8(HistoryFileName(file.name)));
  }
  EXPECT_LE(own.size(), 8u);
  EXPECT_GE(own.size(), 5u);
  EXPECT_TRUE(std::filesystem::exists(theirs));
}

}  // namespace
}  // namespace vokil
