// What the note does so that no word is lost when others write its file too: the look at the
// file before each write, the copies kept before a write or a reload replaces something, the
// retry of failed saves and the wait on a file still being written. Against the in-memory
// desktop, with real data files and a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/store/kept_copies.h"
#include "core/store/note_history.h"
#include "core/store/note_file.h"
#include "core/window/failure_text.h"
#include "core/window/line_merge.h"
#include "core/window/note_window.h"
#include "core/window/text_format.h"
#include "tests/core/store/store_test_support.h"
#include "tests/core/window/fake_window_services.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vokil {
namespace {

using testing::Utf8;
using namespace std::chrono_literals;

constexpr char kFrame[] = "6810,4500,1455,2280\r\n";

// A file with the design's options and frame and `text` as its quoted record.
std::string NoteBytes(const std::string& text, const std::string& options = "12,0,0,0") {
  return options + "\r\n" + kFrame + "\"" + text + "\"\r\n";
}

class NeverLoseTest : public testing::StoreDirTest {
 protected:
  std::filesystem::path Path() const { return PathOf(); }
  void WriteFile(const std::string& bytes) { WriteBytes(Path(), bytes); }
  // Sets the file's time well past the file system's time step, as it stands once its writer
  // stopped a while ago, so that its stamp proves it unchanged.
  void AgeFile() {
    std::filesystem::last_write_time(Path(), std::filesystem::last_write_time(Path()) - 10s);
  }
  std::string FileBytes() const { return ReadBytes(Path()); }

  Form1& Start() {
    form_ = std::make_unique<Form1>(desktop_, Path(), [this] { return now_; },
                                    UserFiles{{}, {}, kMachine});
    desktop_.Run(*form_);
    return *form_;
  }

  // Someone else writes the data file, and the desktop tells the note after its quiet wait.
  void EditFile(const std::string& bytes) {
    WriteFile(bytes);
    form_->NoteFileChanged();
  }

  // Time passes until the recheck the note asked for, which then comes.
  void RunRecheck() {
    ASSERT_GE(desktop_.recheckDelay, 0) << "no recheck asked for";
    now_ += std::chrono::milliseconds(desktop_.recheckDelay);
    desktop_.recheckDelay = -1;
    form_->Recheck();
  }

  // The copies of the data file in its history whose names say `kind`, and their bytes.
  std::vector<std::string> Kept(const std::string& kind) const {
    std::vector<std::string> bytes;
    for (const HistoryFile& file : ListHistory(Dir() / kHistoryFolderName)) {
      if (file.name.dataFile && file.name.kind == kind && file.name.machine == kMachine) {
        bytes.push_back(ReadBytes(file.path));
      }
    }
    return bytes;
  }

  bool NoticeNames(const std::string& kind) const {
    for (const std::u16string& notice : desktop_.notices) {
      if (Utf8(notice).find(std::string("_") + kMachine + "_" + kind + ".dat") !=
          std::string::npos) {
        return true;
      }
    }
    return false;
  }

  static constexpr char kMachine[] = "testhost";

  FakeWindowServices desktop_;
  std::unique_ptr<Form1> form_;
  std::chrono::steady_clock::time_point now_{};
};

// A file that the note does not hold exactly as it stands is copied aside, once, before the
// first write over it, and the note says where the copy went.
struct KeptCase {
  const char* name;
  std::string file;      // the data file at start
  std::string edit;      // written while the note runs, when not empty
  bool holdsNul;         // the text area holds a NUL
  const char* kind;      // the copy's kind
  std::u16string shown;  // what the text area shows before the user types

  friend void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }
};

class KeptBeforeWriteTest : public NeverLoseTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptBeforeWriteTest, TheFileIsCopiedAsideBeforeTheFirstWriteOverIt) {
  const KeptCase& c = GetParam();
  WriteFile(c.file);
  desktop_.holdsNul = c.holdsNul;
  Form1& form = Start();
  const std::string replaced = c.edit.empty() ? c.file : c.edit;
  if (!c.edit.empty()) EditFile(c.edit);
  EXPECT_EQ(desktop_.text, c.shown);
  EXPECT_TRUE(Kept(c.kind).empty());  // nothing is copied before a write needs it

  desktop_.text += u" typed";
  form.Settled();
  EXPECT_EQ(Kept(c.kind), std::vector<std::string>{replaced});
  EXPECT_TRUE(NoticeNames(c.kind)) << "the note does not say where the copy went";
  EXPECT_EQ(ReadNoteFile(Path()).Text, c.shown + u" typed") << FileBytes();

  desktop_.text += u" more";
  form.Settled();
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_EQ(Kept(c.kind).size(), 1u);  // once, not at every save
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeptBeforeWriteTest,
    ::testing::Values(
        KeptCase{"AnEditThatDoesNotRead", NoteBytes("old"),
                 "16,0,x,0\r\n" + std::string(kFrame) + "\"written in the file\"\r\n", true,
                 "unreadable", u"old"},
        KeptCase{
            "QuotesTheWindowsProgramLeftUndoubled",
            "12,0,0,0\r\n" + std::string(kFrame) + "\"He said \"hi\" to me.\r\nSecond line.\"\r\n",
            "", true, "original", u"He said \"hi\" to me.\r\nSecond line."},
        KeptCase{"AnUnquotedTextWithACommaAndLines",
                 "12,0,0,0\r\n" + std::string(kFrame) + "bare text, with comma\r\nand more\r\n", "",
                 true, "original", u"bare text, with comma\r\nand more"},
        KeptCase{"ANulTheTextAreaCannotHold", NoteBytes(std::string("before\0after", 12)), "",
                 false, "original", u"before"}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

TEST_F(NeverLoseTest, AFailedSaveIsTriedAgainLessAndLessOftenUntilOneWorks) {
  Form1& form = Start();
  ASSERT_TRUE(std::filesystem::create_directory(Path()));  // every save fails
  desktop_.text = u"draft";
  form.Settled();
  EXPECT_TRUE(desktop_.notice.starts_with(kSaveFailingNotice));
  std::vector<int> delays;
  for (int i = 0; i < 7; ++i) {
    delays.push_back(desktop_.recheckDelay);
    RunRecheck();
  }
  EXPECT_EQ(delays, (std::vector<int>{3000, 6000, 12000, 24000, 48000, 60000, 60000}));
  EXPECT_TRUE(desktop_.notice.starts_with(kSaveFailingNotice));

  ASSERT_TRUE(std::filesystem::remove(Path()));
  RunRecheck();
  EXPECT_EQ(FileBytes(), NoteBytes("draft"));
  EXPECT_EQ(desktop_.notice, u"");
  EXPECT_EQ(desktop_.recheckDelay, -1);  // no timer while nothing is unsaved
}

// A save that works ends the back-off: the next failure is tried again after the shortest wait,
// whether the retry itself worked or a save of the user's while the retry waited.
TEST_F(NeverLoseTest, AfterASaveThatWorkedTheRetryStartsAgainFromTheShortestWait) {
  WriteFile(NoteBytes("start"));
  Form1& form = Start();
  int typed = 0;
  const auto typeAndSettle = [&] {
    desktop_.text = u"draft " + FromUtf8(std::to_string(++typed));
    form.Settled();
  };
  // A folder in the file's place makes every save fail; the file put back as the note last
  // wrote it lets them work again.
  std::string lastWritten;
  const auto savesFail = [&](bool fail) {
    if (fail) {
      lastWritten = FileBytes();
      ASSERT_TRUE(std::filesystem::remove(Path()));
      ASSERT_TRUE(std::filesystem::create_directory(Path()));
    } else {
      ASSERT_TRUE(std::filesystem::remove(Path()));
      WriteFile(lastWritten);
    }
  };
  savesFail(true);
  typeAndSettle();
  EXPECT_EQ(desktop_.recheckDelay, 3000);
  RunRecheck();
  EXPECT_EQ(desktop_.recheckDelay, 6000);
  savesFail(false);
  RunRecheck();  // the retry works
  EXPECT_EQ(desktop_.recheckDelay, -1);

  savesFail(true);
  typeAndSettle();
  EXPECT_EQ(desktop_.recheckDelay, 3000) << "after the retry that worked";
  RunRecheck();
  EXPECT_EQ(desktop_.recheckDelay, 6000);
  savesFail(false);
  typeAndSettle();  // the user's save works while the retry waits
  EXPECT_EQ(desktop_.recheckDelay, -1);

  savesFail(true);
  typeAndSettle();
  EXPECT_EQ(desktop_.recheckDelay, 3000) << "after the user's save that worked";
  EXPECT_TRUE(Kept("edited").empty()) << "the file put back is the note's own";
}

TEST_F(NeverLoseTest, ARemovedFileIsWrittenAgainSoonEvenIfNothingIsTyped) {
  WriteFile(NoteBytes("only in the note now"));
  Form1& form = Start();
  ASSERT_TRUE(std::filesystem::remove(Path()));
  form.NoteFileChanged();
  RunRecheck();
  EXPECT_EQ(FileBytes(), NoteBytes("only in the note now"));
  EXPECT_EQ(desktop_.recheckDelay, -1);
}

TEST_F(NeverLoseTest, AFailedPointerReadAsksForNoFocus) {
  WriteFile(NoteBytes("", "12,0,0,1"));
  Form1& form = Start();
  desktop_.cursorReadWorks = false;  // a locked screen: the point stays at (0, 0)
  for (int i = 0; i < 10; ++i) form.Timer();
  EXPECT_EQ(desktop_.focusRequests, 0);
  desktop_.cursorReadWorks = true;
  form.Timer();
  EXPECT_EQ(desktop_.focusRequests, 1);
}

// An edit that no event has brought (the quiet wait still running, the watch used up) is seen
// by the look at the file's stamp before each write.
TEST_F(NeverLoseTest, AnEditNoEventBroughtIsKeptAsideBeforeTheAutosave) {
  WriteFile(NoteBytes("old"));
  Form1& form = Start();
  desktop_.text = u"typed";
  const std::string edit = NoteBytes("edited elsewhere, not yet told");
  WriteFile(edit);
  form.Settled();
  EXPECT_EQ(Kept("edited"), std::vector<std::string>{edit});
  EXPECT_EQ(FileBytes(), NoteBytes("typed\r\nedited elsewhere, not yet told"));
}

// At the desktop's loss no event can bring an edit any more: one that came before it without
// an event is kept aside before the last write; a file as the note left it is not copied.
TEST_F(NeverLoseTest, AtTheDesktopsLossAnEditNoEventBroughtIsKeptAsideBeforeTheLastWrite) {
  WriteFile(NoteBytes("old"));
  AgeFile();
  Form1& form = Start();
  desktop_.text = u"typed";
  form.Abandoned();
  EXPECT_EQ(FileBytes(), NoteBytes("typed"));
  EXPECT_TRUE(Kept("edited").empty()) << "the file was as the note had read it";

  const std::string edit = NoteBytes("edited elsewhere, not yet told");
  WriteFile(edit);
  desktop_.text = u"typed more";
  form.Abandoned();
  EXPECT_EQ(Kept("edited"), std::vector<std::string>{edit});
  EXPECT_EQ(FileBytes(), NoteBytes("typed more"));
}

TEST_F(NeverLoseTest, AnUntouchedNoteClosedRightAfterAnEditWritesTheEdit) {
  WriteFile(NoteBytes("old"));
  Form1& form = Start();
  WriteFile(NoteBytes("the edit, saved just before the close"));
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_EQ(FileBytes(), NoteBytes("the edit, saved just before the close"));
  EXPECT_EQ(desktop_.text, u"the edit, saved just before the close");
}

TEST_F(NeverLoseTest, WithoutAWatchTheStampIsLookedAtOnATimer) {
  WriteFile(NoteBytes("old"));
  desktop_.watchWorks = false;
  Start();
  EXPECT_GT(desktop_.recheckDelay, 0);
  WriteFile(NoteBytes("edited with no watch"));
  RunRecheck();
  EXPECT_EQ(desktop_.text, u"edited with no watch");
  EXPECT_GT(desktop_.recheckDelay, 0);  // and goes on looking
}

// A text whose quote never closes may still be being written: neither taken nor written over
// until it has stood still for a moment.
TEST_F(NeverLoseTest, AHalfWrittenFileIsWaitedOnAndTakenOnceWhole) {
  WriteFile(NoteBytes("old"));
  Form1& form = Start();
  const std::string half = "12,0,0,0\r\n" + std::string(kFrame) + "\"the first half";
  EditFile(half);
  EXPECT_EQ(desktop_.text, u"old");
  EXPECT_EQ(desktop_.notice, u"");
  desktop_.text = u"old, typed meanwhile";
  form.Settled();
  EXPECT_EQ(FileBytes(), half);  // not written over while its writer may be at it

  WriteFile(half + " and the second\"\r\n");
  RunRecheck();
  // Both changed the one line: both versions, the note's first, and the file's copied aside.
  EXPECT_EQ(desktop_.text, u"old, typed meanwhile\r\nthe first half and the second");
  EXPECT_EQ(Kept("edited"), std::vector<std::string>{half + " and the second\"\r\n"});
  EXPECT_TRUE(Kept("unreadable").empty());
}

TEST_F(NeverLoseTest, AFileThatStaysHalfWrittenIsABadEditKeptBeforeTheWriteOverIt) {
  WriteFile(NoteBytes("old"));
  Form1& form = Start();
  const std::string half = "12,0,0,0\r\n" + std::string(kFrame) + "\"never closed";
  EditFile(half);
  RunRecheck();
  EXPECT_TRUE(desktop_.notice.starts_with(kFileUnreadableNotice)) << Utf8(desktop_.notice);
  form.Settled();
  EXPECT_EQ(FileBytes(), half);  // untouched: no reason to write over it
  desktop_.text = u"old, and more";
  form.Settled();
  EXPECT_EQ(Kept("unreadable"), std::vector<std::string>{half});
  EXPECT_EQ(FileBytes(), NoteBytes("old, and more"));
}

// A file that stood still long before the note looked at it (its time well past the file
// system's time step, so that its stamp proves it unchanged) is judged at the second look too,
// and the note's typing is saved after it.
TEST_F(NeverLoseTest, AHalfWrittenFileThatStoodStillIsJudgedAtTheSecondLook) {
  WriteFile(NoteBytes("old"));
  Form1& form = Start();
  const std::string half = "12,0,0,0\r\n" + std::string(kFrame) + "\"never closed";
  WriteFile(half);
  AgeFile();
  form.NoteFileChanged();
  EXPECT_EQ(desktop_.notice, u"");  // waited on first
  RunRecheck();
  EXPECT_TRUE(desktop_.notice.starts_with(kFileUnreadableNotice)) << Utf8(desktop_.notice);
  desktop_.text = u"old, and more";
  form.Settled();
  EXPECT_EQ(Kept("unreadable"), std::vector<std::string>{half});
  EXPECT_EQ(FileBytes(), NoteBytes("old, and more"));
}

// A sync tool that puts the note's own save back as it was (a new file, the same bytes) brings
// no edit: the note still knows what its write added, and merges it back into a later file
// that lost it.
TEST_F(NeverLoseTest, TheNotesOwnWriteBroughtBackAsItWasIsNoEdit) {
  WriteFile(NoteBytes("a"));
  Form1& form = Start();
  desktop_.text = u"a\r\nfrom here";
  form.Settled();
  const std::filesystem::path copy = Dir() / "incoming.tmp";
  WriteBytes(copy, FileBytes());
  std::filesystem::rename(copy, Path());
  form.NoteFileChanged();
  EXPECT_EQ(desktop_.text, u"a\r\nfrom here");
  // A real edit after it is taken as it is, the note's own last write kept aside.
  EditFile(NoteBytes("from there\r\na"));  // written over "a" on the other machine
  EXPECT_EQ(desktop_.text, u"from there\r\na");
  EXPECT_EQ(Kept("typed").size(), 1u);
}

// Both sides changed the text too far apart to merge: the note keeps its own and the file's
// goes aside. The file then holds a text the note does not, so the note writes its own even
// when the user undoes what they typed.
TEST_F(NeverLoseTest, AfterAnUnmergedEditTheNotesTextIsWrittenEvenWithTheTypingUndone) {
  WriteFile(NoteBytes("a"));
  Form1& form = Start();
  desktop_.text = u"a, typed";
  std::string lines;
  for (int i = 0; i < 2 * static_cast<int>(kMergeEditLimit); ++i) {
    lines += "line " + std::to_string(i) + "\r\n";
  }
  const std::string edit = NoteBytes(lines + "a");
  EditFile(edit);
  ASSERT_EQ(desktop_.text, u"a, typed");  // too far apart to merge
  ASSERT_EQ(Kept("edited"), std::vector<std::string>{edit});
  desktop_.text = u"a";  // the typing undone
  form.Settled();
  EXPECT_EQ(FileBytes(), NoteBytes("a"));
}


TEST_F(NeverLoseTest, AReloadTakesTheFilesTextWhateverBlankOnStartSays) {
  WriteFile(NoteBytes("old"));
  Form1& form = Start();
  EditFile(NoteBytes("new text", "12,1,0,0"));
  EXPECT_EQ(form.BlankOnStart, 1);
  EXPECT_EQ(desktop_.text, u"new text");
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_EQ(FileBytes(), NoteBytes("new text", "12,1,0,0"));
}

TEST_F(NeverLoseTest, ANoteStartedBlankKeepsTheFilesTextThroughAnEditOfTheOptions) {
  WriteFile(NoteBytes("kept in the file", "12,1,0,0"));
  Form1& form = Start();
  EditFile(NoteBytes("kept in the file", "14,1,0,0"));
  EXPECT_EQ(desktop_.text, u"");
  form.Settled();
  EXPECT_EQ(FileBytes(), NoteBytes("kept in the file", "14,1,0,0"));
}

// A file put back over the note's own write without the words that write added (an old copy
// restored, a sync tool's "newer wins", a person who deleted the line in an editor) is taken as
// it is: nothing is unsaved, so the edit is someone's choice. What was typed in this run goes
// aside first, and the note says where.
TEST_F(NeverLoseTest, AnOldCopyPutBackOverTheNotesWriteIsTakenAndTheTypedTextKeptAside) {
  const std::string old = NoteBytes("monday");
  WriteFile(old);
  Form1& form = Start();
  desktop_.text = u"monday, tuesday";
  form.Settled();
  ASSERT_EQ(FileBytes(), NoteBytes("monday, tuesday"));
  EditFile(old);  // a backup restored
  EXPECT_EQ(desktop_.text, u"monday");
  EXPECT_EQ(desktop_.recheckDelay, -1) << "nothing is to be written back";
  EXPECT_EQ(Kept("typed"), std::vector<std::string>{NoteBytes("monday, tuesday")});
  EXPECT_TRUE(NoticeNames("typed"));
  form.Settled();
  EXPECT_EQ(FileBytes(), old);
}

// A line the note wrote last, deleted or corrected elsewhere while nothing is unsaved, stays as
// the person left it: the note does not bring its own version back.
TEST_F(NeverLoseTest, ALineTheNoteWroteLastCanBeDeletedOrCorrectedElsewhere) {
  WriteFile(NoteBytes("call the dentist"));
  Form1& form = Start();
  desktop_.text = u"call the dentist\r\nbuy bread";
  form.Settled();
  EditFile(NoteBytes("call the dentist\r\nbuy bread and milk"));  // corrected in an editor
  EXPECT_EQ(desktop_.text, u"call the dentist\r\nbuy bread and milk");
  EXPECT_EQ(desktop_.recheckDelay, -1);
  EditFile(NoteBytes("call the dentist"));  // and deleted
  EXPECT_EQ(desktop_.text, u"call the dentist");
  EXPECT_EQ(desktop_.recheckDelay, -1);
  form.Settled();
  EXPECT_EQ(FileBytes(), NoteBytes("call the dentist"));
  EXPECT_TRUE(Kept("edited").empty()) << "no clash: the note kept no second version";
}

// A note too large to keep a second copy of cannot merge: what was typed in this run goes
// aside before the file's text replaces it.
TEST_F(NeverLoseTest, ALargeNotePutBackToAnOldCopyKeepsWhatWasTypedInThisRunAside) {
  const std::string large(kLongestMergedText, 'm');
  const std::string old = NoteBytes(large);
  WriteFile(old);
  Form1& form = Start();
  desktop_.text += u", tuesday";
  form.Settled();
  ASSERT_EQ(FileBytes(), NoteBytes(large + ", tuesday"));
  EditFile(old);  // a backup restored
  EXPECT_EQ(desktop_.text.size(), large.size());
  EXPECT_EQ(Kept("typed"), std::vector<std::string>{NoteBytes(large + ", tuesday")});
  EXPECT_TRUE(NoticeNames("typed"));
}

// An edit past the merge's bound is not looked through for the typed lines, even where it holds
// them all: what was typed goes aside before the edit's text replaces it.
TEST_F(NeverLoseTest, AnEditPastTheMergeBoundKeepsTheTypedTextAsideThoughItHoldsItsLines) {
  WriteFile(NoteBytes("monday"));
  Form1& form = Start();
  desktop_.text = u"monday\r\ntuesday";
  form.Settled();
  EditFile(NoteBytes("monday\r\ntuesday\r\n" + std::string(kLongestMergedText, 'x')));
  EXPECT_EQ(desktop_.text.size(), 17 + kLongestMergedText);
  EXPECT_EQ(Kept("typed"), std::vector<std::string>{NoteBytes("monday\r\ntuesday")});
}

TEST_F(NeverLoseTest, AnEditThatKeepsEveryTypedLineMakesNoCopy) {
  WriteFile(NoteBytes("monday"));
  Form1& form = Start();
  desktop_.text = u"monday\r\ntuesday";
  form.Settled();
  EditFile(NoteBytes("sunday\r\nmonday\r\ntuesday\r\nin an editor"));  // lines added
  EXPECT_EQ(desktop_.text, u"sunday\r\nmonday\r\ntuesday\r\nin an editor");
  desktop_.text += u"\r\nwednesday";
  form.Settled();
  const std::string more = "sunday\r\nmonday\r\ntuesday\r\nin an editor\r\nwednesday\r\nthursday";
  EditFile(NoteBytes(more));
  EXPECT_EQ(Utf8(desktop_.text), more);
  EXPECT_TRUE(Kept("typed").empty()) << "every typed line is in the file: no copy";
  EXPECT_TRUE(Kept("edited").empty());
}

TEST_F(NeverLoseTest, AMovedNoteTakesAnEditedTextAndKeepsItsOwnFrame) {
  WriteFile(NoteBytes("old"));
  Form1& form = Start();
  desktop_.left += 600;  // the user moved the window
  EditFile("12,0,0,0\r\n7500,5250,1500,3000\r\n\"new\"\r\n");
  EXPECT_EQ(desktop_.text, u"new");
  EXPECT_EQ(desktop_.width, 6810);
  EXPECT_TRUE(Kept("edited").empty());
  form.Settled();
  EXPECT_EQ(FileBytes(), "12,0,0,0\r\n6810,4500,1455,2880\r\n\"new\"\r\n");
}

TEST_F(NeverLoseTest, AFontSizeTheUserChangedIsKeptOverAnEditedOneAndTheEditsTextTaken) {
  WriteFile(NoteBytes("old"));
  Form1& form = Start();
  desktop_.fontSize = 16;  // the user made the text larger
  EditFile(NoteBytes("new", "20,0,0,0"));
  EXPECT_EQ(desktop_.text, u"new");
  EXPECT_EQ(desktop_.fontSize, 16);
  form.Settled();
  EXPECT_EQ(FileBytes(), NoteBytes("new", "16,0,0,0"));
  // Once the note has written its size, a later edit's size is the file's to give.
  EditFile(NoteBytes("newer", "20,0,0,0"));
  EXPECT_EQ(desktop_.fontSize, 20);
}

TEST_F(NeverLoseTest, CopiesAreKeptOncePerTextAndThoseHoldingLostWordsPileUpPastTheCap) {
  WriteFile(NoteBytes("start"));
  Form1& form = Start();
  for (int i = 0; i < 3; ++i) {  // the same edit again and again
    desktop_.text = u"typed " + FromUtf8(std::to_string(i));
    EditFile(NoteBytes("the same edit"));
    form.Settled();
  }
  EXPECT_EQ(Kept("edited").size(), 1u);
  for (int i = 0; i < kKeptCopiesPerKind + 8; ++i) {  // a script writing a new text each time
    desktop_.text = u"typed again " + FromUtf8(std::to_string(i));
    EditFile(NoteBytes("edit " + std::to_string(i)));
    form.Settled();
  }
  // Each holds words that neither the note nor the file holds any more: none goes at the cap,
  // and the note says that they pile up.
  const std::vector<std::string> kept = Kept("edited");
  EXPECT_EQ(kept.size(), std::size_t(kKeptCopiesPerKind + 9));
  EXPECT_NE(std::find(kept.begin(), kept.end(),
                      NoteBytes("edit " + std::to_string(kKeptCopiesPerKind + 7))),
            kept.end());  // the newest stays
  EXPECT_NE(std::find(kept.begin(), kept.end(), NoteBytes("the same edit")), kept.end());
  ASSERT_GE(desktop_.notices.size(), 2u);
  EXPECT_EQ(desktop_.notices.back(), DescribeKeptCopiesPilingUp(9));
}

TEST_F(NeverLoseTest, ACharacterThatTurnsTheFileUtf8IsNamedOnce) {
  WriteFile(NoteBytes("at ten"));  // code page 932, as the Windows program writes it
  Form1& form = Start();
  desktop_.text = u"at ten〜eleven";
  form.Settled();
  ASSERT_TRUE(FileBytes().starts_with("\xEF\xBB\xBF"));  // the text as typed, in UTF-8
  ASSERT_EQ(desktop_.notices.size(), 1u);
  EXPECT_NE(Utf8(desktop_.notices[0]).find("「～」"), std::string::npos);
  desktop_.text += u"、会議";
  form.Settled();
  EXPECT_EQ(desktop_.notices.size(), 1u);  // once a run
}

// The note and the file both changed the text since the note last read or wrote it: merged by
// lines against that text, and the merge written back.
struct BothTypedCase {
  const char* name;
  std::string start;      // the file's text at start
  std::u16string typed;   // the note's text after the user typed
  std::string edited;     // the file's text as someone else saved it
  std::u16string merged;  // the note's text afterwards
  bool fileKeptAside;     // both changed the same lines: the file's text is copied aside too

  friend void PrintTo(const BothTypedCase& c, std::ostream* out) { *out << c.name; }
};

class BothTypedTest : public NeverLoseTest, public ::testing::WithParamInterface<BothTypedCase> {};

TEST_P(BothTypedTest, TheTextsAreMergedAndWritten) {
  const BothTypedCase& c = GetParam();
  WriteFile(NoteBytes(c.start));
  Form1& form = Start();
  desktop_.text = c.typed;
  const std::string edit = NoteBytes(c.edited);
  EditFile(edit);
  EXPECT_EQ(Utf8(desktop_.text), Utf8(c.merged));
  EXPECT_EQ(Kept("edited"),
            c.fileKeptAside ? std::vector<std::string>{edit} : std::vector<std::string>{});
  EXPECT_TRUE(Kept("typed").empty());
  form.Settled();
  EXPECT_EQ(ReadNoteFile(Path()).Text, c.merged);
  // What the note wrote is the next base: the other side took it and typed on.
  desktop_.text += u"\r\nlater";
  EditFile(NoteBytes("first\r\n" + Utf8(c.merged)));
  EXPECT_EQ(Utf8(desktop_.text), "first\r\n" + Utf8(c.merged + u"\r\nlater"));
  EXPECT_EQ(Kept("edited").size(), c.fileKeptAside ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BothTypedTest,
    ::testing::Values(
        BothTypedCase{"DifferentLines", "milk\r\neggs\r\nbread", u"milk, 2\r\neggs\r\nbread",
                      "milk\r\neggs\r\nbread, brown", u"milk, 2\r\neggs\r\nbread, brown", false},
        BothTypedCase{"TheSameLine", "call", u"call mum", "call the bank",
                      u"call mum\r\ncall the bank", true},
        BothTypedCase{"TheSameChange", "a\r\nb", u"a\r\nb\r\nc", "a\r\nb\r\nc", u"a\r\nb\r\nc",
                      false},
        BothTypedCase{"EmptyAtStart", "", u"mine", "theirs", u"mine\r\ntheirs", true},
        BothTypedCase{"RepeatedLines", "-\r\nx\r\n-\r\ny\r\n-", u"-\r\nx\r\n-!\r\ny\r\n-",
                      "-\r\nx\r\n-\r\ny\r\n-\r\nz", u"-\r\nx\r\n-!\r\ny\r\n-\r\nz", false},
        BothTypedCase{"EmptyLines", "a\r\n\r\n\r\nb", u"a\r\n\r\nmine\r\n\r\nb",
                      "a\r\n\r\n\r\nb\r\ntheirs", u"a\r\n\r\nmine\r\n\r\nb\r\ntheirs", false},
        BothTypedCase{"TypedOnTheLineAfterTheLastBreak", "a\r\nb\r\n", u"a\r\nb\r\nmine",
                      "A\r\nb\r\n", u"A\r\nb\r\nmine", false},
        // The file's replacement characters were there before the note's last read: the
        // other program's edit is no damage, though the note deleted their line.
        BothTypedCase{"ReplacementCharactersTheBaseHad", "a\r\n\xEF\xBF\xBD\xEF\xBF\xBD\r\nb",
                      u"a\r\nb", "a\r\n\xEF\xBF\xBD\xEF\xBF\xBD\r\nB", u"a\r\nB", false}),
    [](const ::testing::TestParamInfo<BothTypedCase>& info) {
      return std::string(info.param.name);
    });

// A sync tool's "newer wins" replaces the note's own last write with the other machine's file
// while the note has nothing unsaved.
TEST_F(NeverLoseTest, ANewerFileThatTookTheNotesWriteIsTakenAsItIs) {
  WriteFile(NoteBytes("a"));
  Form1& form = Start();
  desktop_.text = u"a\r\nb";
  form.Settled();
  EditFile(NoteBytes("a\r\nb\r\nc"));  // the other machine took the write and typed on
  EXPECT_EQ(desktop_.text, u"a\r\nb\r\nc");
  EXPECT_EQ(desktop_.recheckDelay, -1);  // nothing to write back
  EXPECT_EQ(Entries(), (testing::Names{kHistoryFolderName, "vokil.dat"}));
  for (const HistoryFile& file : ListHistory(Dir() / kHistoryFolderName)) {
    EXPECT_FALSE(file.name.dataFile) << "no copy kept: " << file.path;
  }
}

TEST_F(NeverLoseTest, ANewerFileThatLostTheNotesWriteIsTakenWithTheWriteKeptAside) {
  WriteFile(NoteBytes("a"));
  Form1& form = Start();
  desktop_.text = u"a\r\nfrom here";
  form.Settled();
  EditFile(NoteBytes("from there\r\na"));  // written over "a" on the other machine
  EXPECT_EQ(desktop_.text, u"from there\r\na");
  EXPECT_EQ(Kept("typed"), std::vector<std::string>{NoteBytes("a\r\nfrom here")});
}

// A note that stays on top and takes a frame from an edit is placed on top at its new place:
// the topmost placement carries the frame, so the one from the start would put it back.
TEST_F(NeverLoseTest, ANoteOnTopTakesAnEditedFrameInItsTopmostPlacement) {
  WriteFile(NoteBytes("same", "12,0,1,0"));
  Start();
  ASSERT_EQ(desktop_.windowPosCalls.size(), 1u);
  EditFile("12,0,1,0\r\n6810,4500,3000,4500\r\n\"same\"\r\n");
  ASSERT_EQ(desktop_.windowPosCalls.size(), 2u);
  EXPECT_EQ(desktop_.windowPosCalls[1].x, 300);  // 4500 twips
  EXPECT_EQ(desktop_.windowPosCalls[1].y, 200);  // 3000 twips
}

// After a merge, the file's text is what came from the file last: a note that went back to it
// exactly holds nothing typed, and a later edit that replaces it keeps no copy of it.
TEST_F(NeverLoseTest, AfterAMergeTheFilesTextCountsAsTakenFromIt) {
  WriteFile(NoteBytes("a"));
  Form1& form = Start();
  desktop_.text = u"a\r\nmine";
  EditFile(NoteBytes("a\r\ntheirs"));
  ASSERT_EQ(desktop_.text, u"a\r\nmine\r\ntheirs");
  RunRecheck();  // the merged text is written
  desktop_.text = u"a\r\ntheirs";  // the user takes their own line out again
  form.Settled();
  EditFile(NoteBytes("b"));
  EXPECT_EQ(desktop_.text, u"b");
  EXPECT_TRUE(Kept("typed").empty()) << "the note held the file's own text";
}

// A file that ends before its text may be half-copied in place by a sync tool: it is neither
// taken nor written over until it stands still.
TEST_F(NeverLoseTest, AFileThatEndsEarlyIsWaitedOnAndTakenOnceWhole) {
  WriteFile(NoteBytes("old"));
  Form1& form = Start();
  const std::string whole = NoteBytes("old\r\nfrom there");
  EditFile(whole.substr(0, 14));  // in the frame's line
  EXPECT_EQ(desktop_.notice, u"");
  desktop_.text = u"typed\r\nold";
  form.Settled();
  EXPECT_EQ(FileBytes(), whole.substr(0, 14));  // not answered by a write over it
  WriteFile(whole);
  RunRecheck();
  EXPECT_EQ(desktop_.text, u"typed\r\nold\r\nfrom there");
  EXPECT_TRUE(Kept("unreadable").empty());
  form.Settled();
  EXPECT_EQ(FileBytes(), NoteBytes("typed\r\nold\r\nfrom there"));
}

// The settings opened in an editor that read the code page 932 file as UTF-8 and saved it with
// replacement characters: the new option is taken, the note's text stays and goes back into the
// file, and the damaged file is kept aside.
TEST_F(NeverLoseTest, AnEditThatDamagedTheTextGivesItsSettingsOnly) {
  WriteFile(NoteBytes("日本語のメモ"));
  Form1& form = Start();
  const std::string damaged = "12,0,1,0\r\n" + std::string(kFrame) +
                              "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"\r\n";
  EditFile(damaged);  // UTF-8 without a mark: four U+FFFD
  EXPECT_EQ(form.StayOnTop, 1);
  EXPECT_EQ(desktop_.text, u"日本語のメモ");
  EXPECT_EQ(Kept("edited"), std::vector<std::string>{damaged});
  ASSERT_FALSE(desktop_.notices.empty());
  EXPECT_NE(desktop_.notices.back().find(u"読めない文字"), std::u16string::npos);
  RunRecheck();  // written back without the user typing
  // In UTF-8, as the file was read, with the mark the note writes.
  EXPECT_EQ(FileBytes(), "\xEF\xBB\xBF" + NoteBytes("日本語のメモ", "12,0,1,0"))
      << "its text stayed damaged";
}

// Whether a save's new file stands in the test's folder: a temporary name beside the data file,
// or (on Linux) an unnamed file of the folder that the process holds open.
bool SaveUnderWay(const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (testing::Utf8(entry.path().filename()).starts_with(".vokil.dat.tmp")) return true;
  }
#ifndef _WIN32
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code linkError;
    const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
    if (!linkError && target.starts_with(folder.string() + "/#")) return true;  // O_TMPFILE
  }
#endif
  return false;
}

// Another program writes the file while the note's autosave is being written (its new file
// beside the old one): the save gives way, the other program's file stays, is taken in, and the
// note's text goes after it.
TEST_F(NeverLoseTest, ASaveGivesWayToAWriterThatChangedTheFileMeanwhile) {
  WriteFile(NoteBytes("a"));
  Form1& form = Start();
  const std::string theirs = NoteBytes("a\r\nfrom there");
  bool written = false;
  desktop_.whileReading = [&] {
    if (!written && SaveUnderWay(Dir())) {
      written = true;
      WriteFile(theirs);
    }
  };
  desktop_.text = u"typed\r\na";
  form.Settled();
  ASSERT_TRUE(written) << "the save wrote no new file beside the old one";
  EXPECT_EQ(FileBytes(), theirs) << "the save replaced a file changed under it";
  desktop_.whileReading = nullptr;
  EXPECT_EQ(desktop_.text, u"typed\r\na\r\nfrom there");
  RunRecheck();
  EXPECT_EQ(FileBytes(), NoteBytes("typed\r\na\r\nfrom there"));
}

// A merge goes into the text area as the edits it makes: the caret stays after the words the
// user was typing, however the lines before it moved, and one undo takes the whole merge back.
TEST_F(NeverLoseTest, AMergeKeepsTheCaretWithItsWordsAndIsOneUndoStep) {
  WriteFile(NoteBytes("call the dentist on monday"));
  Form1& form = Start();
  desktop_.text = u"call the dentist on monday\r\nbuy bread";  // typed, not saved yet
  desktop_.anchor = desktop_.caret = desktop_.text.size();
  EditFile(NoteBytes("from there\r\ncall the dentist on monday"));
  const std::u16string merged = u"from there\r\ncall the dentist on monday\r\nbuy bread";
  ASSERT_EQ(desktop_.text, merged);
  EXPECT_EQ(desktop_.caret, merged.size()) << "the caret left the words being typed";
  desktop_.Undo();
  EXPECT_EQ(desktop_.text, u"call the dentist on monday\r\nbuy bread");
  desktop_.Undo();  // nothing before the merge to undo in this run: the text stays
  EXPECT_EQ(desktop_.text, u"call the dentist on monday\r\nbuy bread");
  form.Unload();
}

// Conflict copies that sync tools leave beside the file are merged into the note, each once,
// and said in the note; none is deleted.
TEST_F(NeverLoseTest, AConflictCopyIsMergedOnceAndKept) {
  WriteFile(NoteBytes("a\r\nb"));
  Form1& form = Start();
  desktop_.text = u"a\r\nb\r\nhere";
  form.Settled();
  const std::filesystem::path copy = Dir() / "vokil.sync-conflict-20240601-101500-ABCDEFG.dat";
  WriteBytes(copy, NoteBytes("a\r\nthere\r\nb"));
  form.NoteFileChanged();
  EXPECT_EQ(desktop_.text, u"a\r\nthere\r\nb\r\nhere");
  // Merged, the copy leaves the data file's folder for the history, and the notice says where.
  ASSERT_FALSE(desktop_.notices.empty());
  EXPECT_TRUE(NoticeNames("merged")) << Utf8(desktop_.notices.back());
  RunRecheck();
  EXPECT_EQ(FileBytes(), NoteBytes("a\r\nthere\r\nb\r\nhere"));
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_EQ(Kept("merged"), std::vector<std::string>{NoteBytes("a\r\nthere\r\nb")});

  desktop_.text = u"a\r\nb";  // the user removes both lines again
  form.Settled();
  form.NoteFileChanged();
  EXPECT_EQ(desktop_.text, u"a\r\nb");  // the copy, read once, does not come back

  const std::filesystem::path dropbox = Dir() / "vokil (Hana's conflicted copy 2024-06-01).dat";
  WriteBytes(dropbox, NoteBytes("a\r\nb\r\nhana"));
  WriteBytes(Dir() / "vokil (copy).dat", NoteBytes("not a conflict copy"));
  form.NoteFileChanged();
  EXPECT_EQ(desktop_.text, u"a\r\nb\r\nhana");
}

// A sync tool that rewrites its conflict copy in place, twice: the copy is looked at each time
// it changes, and only what it brings new comes into the note, each line once.
TEST_F(NeverLoseTest, AConflictCopyRewrittenInPlaceIsMergedForWhatIsNewEachTime) {
  WriteFile(NoteBytes("a\r\nb"));
  Form1& form = Start();
  const std::filesystem::path copy = Dir() / "vokil.sync-conflict-20240601-101500-ABCDEFG.dat";
  const std::string lines[] = {"a\r\nb\r\none", "a\r\nb\r\none\r\ntwo",
                               "a\r\nb\r\none\r\ntwo\r\nthree"};
  for (const std::string& text : lines) {
    WriteBytes(copy, NoteBytes(text));
    form.NoteFileChanged();
    EXPECT_EQ(Utf8(desktop_.text), text);
    RunRecheck();  // the merged text is written
    EXPECT_EQ(FileBytes(), NoteBytes(text));
  }
  // Rewritten once more with nothing new, then left as it stands: the line the user deletes
  // afterwards stays deleted.
  WriteBytes(copy, NoteBytes("b\r\none"));
  form.NoteFileChanged();
  desktop_.text = u"a\r\nb\r\ntwo\r\nthree";
  form.Settled();
  form.NoteFileChanged();
  EXPECT_EQ(desktop_.text, u"a\r\nb\r\ntwo\r\nthree");
}

// A note started blank shows none of its file's text, which is then no base to merge the note's
// typing against: an edit of the file keeps the note's text, and the file's goes aside whole.
TEST_F(NeverLoseTest, ANoteStartedBlankKeepsItsTypingAndTheEditAsideRatherThanMerging) {
  WriteFile(NoteBytes("a\r\nb", "12,1,0,0"));
  Form1& form = Start();
  desktop_.text = u"typed";
  const std::string edit = NoteBytes("a\r\nb\r\nc", "12,1,0,0");
  EditFile(edit);
  EXPECT_EQ(desktop_.text, u"typed");
  EXPECT_EQ(Kept("edited"), std::vector<std::string>{edit});
  form.Settled();
  EXPECT_EQ(FileBytes(), NoteBytes("typed", "12,1,0,0"));
}

// A sync tool put another machine's write over the note's own and kept the note's write as a
// conflict copy: the copy is merged against the text both writes came from, so that each
// machine's change is in once, in its place.
TEST_F(NeverLoseTest, TheNotesOwnWriteKeptAsAConflictCopyIsMergedAgainstWhatItCameFrom) {
  WriteFile(NoteBytes("one\r\ntwo\r\nthree"));
  Form1& form = Start();
  desktop_.text = u"one\r\ntwo\r\nthree beta";
  form.Settled();
  WriteBytes(Dir() / "vokil.sync-conflict-20240601-101500-ABCDEFG.dat", FileBytes());
  EditFile(NoteBytes("one alpha\r\ntwo\r\nthree"));
  EXPECT_EQ(desktop_.text, u"one alpha\r\ntwo\r\nthree beta");
}

// A note of exactly the merge's bound is still merged with a conflict copy; one unit more is not.
TEST_F(NeverLoseTest, ANoteOfTheMergeBoundStillTakesAConflictCopy) {
  WriteFile(NoteBytes(std::string(kLongestMergedText - 3, 'm') + "\r\na"));
  Start();
  WriteBytes(Dir() / "vokil.sync-conflict-20240601-101500-ABCDEFG.dat", NoteBytes("a\r\nb"));
  form_->NoteFileChanged();
  EXPECT_TRUE(desktop_.text.ends_with(u"\r\na\r\nb")) << desktop_.text.size();
}

// A conflict copy still being written (its text not closed yet) is read again after the wait,
// with no other event, and merged once whole; none is merged while the data file itself is
// still being written.
TEST_F(NeverLoseTest, AConflictCopyOrADataFileStillBeingWrittenIsWaitedOnBeforeTheMerge) {
  WriteFile(NoteBytes("a"));
  Form1& form = Start();
  const std::filesystem::path copy = Dir() / "vokil.sync-conflict-20240601-101500-ABCDEFG.dat";
  const std::string head = "12,0,0,0\r\n" + std::string(kFrame) + "\"a\r\nfrom the copy";
  WriteBytes(copy, head);
  form.NoteFileChanged();
  EXPECT_EQ(desktop_.text, u"a");
  WriteBytes(copy, head + "\"\r\n");
  RunRecheck();  // the wait for the copy, no event
  EXPECT_EQ(desktop_.text, u"a\r\nfrom the copy");

  const std::filesystem::path other = Dir() / "vokil (conflicted copy 2024-06-02).dat";
  WriteBytes(other, NoteBytes("a\r\nfrom the copy\r\nfrom another copy"));
  EditFile("12,0,0,0\r\n" + std::string(kFrame) + "\"a\r\nfrom the copy\r\nhalf");
  EXPECT_EQ(desktop_.text, u"a\r\nfrom the copy") << "merged while the file was being written";
}

// A note past the merge's bound leaves a conflict copy as it is, and says so in the note, naming
// the copy (not the standard error alone).
TEST_F(NeverLoseTest, ALargeNoteSaysWhichConflictCopyItCouldNotMerge) {
  WriteFile(NoteBytes(std::string(kLongestMergedText + 1, 'm')));
  Start();
  const std::filesystem::path copy = Dir() / "vokil.sync-conflict-20240601-101500-ABCDEFG.dat";
  WriteBytes(copy, NoteBytes("a small copy"));
  form_->NoteFileChanged();
  ASSERT_FALSE(desktop_.notices.empty());
  EXPECT_NE(Utf8(desktop_.notices.back()).find("vokil.sync-conflict-20240601"), std::string::npos)
      << Utf8(desktop_.notices.back());
  EXPECT_NE(desktop_.notices.back().find(u"付箋が大きすぎる"), std::u16string::npos);
}

// A conflict copy is merged once, not again at every start: a line the person deleted after the
// merge stays deleted. A copy whose text changed since is merged again, for what it brings new.
TEST_F(NeverLoseTest, AConflictCopyMergedInAnEarlierRunIsNotMergedAgain) {
  const std::filesystem::path memory = Dir() / "state" / "vokil" / "merged-copies";
  const auto run = [&](const std::function<void(FakeWindowServices&, Form1&)>& use) {
    FakeWindowServices desktop;
    Form1 form(desktop, Path(), [this] { return now_; }, UserFiles{memory, {}, {}});
    desktop.Run(form);
    use(desktop, form);
    EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  };
  WriteFile(NoteBytes("a\r\nb"));
  const std::filesystem::path copy = Dir() / "vokil.sync-conflict-20240601-101500-ABCDEFG.dat";
  WriteBytes(copy, NoteBytes("a\r\nb\r\nthere"));
  run([](FakeWindowServices& desktop, Form1&) {
    EXPECT_EQ(desktop.text, u"a\r\nb\r\nthere");
    desktop.text = u"a\r\nb";  // the person deletes the merged line
  });
  EXPECT_TRUE(std::filesystem::exists(memory));
  run([](FakeWindowServices& desktop, Form1&) { EXPECT_EQ(desktop.text, u"a\r\nb"); });
  WriteBytes(copy, NoteBytes("a\r\nb\r\nthere\r\nand more"));
  run([](FakeWindowServices& desktop, Form1&) {
    EXPECT_EQ(desktop.text, u"a\r\nb\r\nthere\r\nand more");
  });
  EXPECT_EQ(FileBytes(), NoteBytes("a\r\nb\r\nthere\r\nand more"));
}

// A sync tool kept the note's own write aside (nothing new to the note then), then put the other
// machine's file over it: the copy is looked at again, and its words come back in.
TEST_F(NeverLoseTest, AConflictCopyIsLookedAtAgainWhenAnEditReplacesTheNotesText) {
  WriteFile(NoteBytes("a\r\nb"));
  Form1& form = Start();
  desktop_.text = u"a\r\nb\r\nmine";
  form.Settled();
  WriteBytes(Dir() / "vokil.sync-conflict-20240601-101500-ABCDEFG.dat", FileBytes());
  form.NoteFileChanged();
  EXPECT_EQ(desktop_.text, u"a\r\nb\r\nmine");
  EditFile(NoteBytes("a\r\nb\r\ntheirs"));  // newer wins, on the other machine
  EXPECT_TRUE(HoldsEveryLine(desktop_.text, u"a\r\nb\r\nmine\r\ntheirs")) << Utf8(desktop_.text);
}

TEST_F(NeverLoseTest, AConflictCopyFromWhileTheNoteWasClosedIsMergedAtTheStart) {
  WriteFile(NoteBytes("mine\r\nshared"));
  WriteBytes(Dir() / "vokil (conflicted copy 2024-06-01 101500).dat",
             NoteBytes("theirs\r\nshared"));
  Start();
  EXPECT_EQ(desktop_.text, u"mine\r\ntheirs\r\nshared");
  EXPECT_EQ(desktop_.notices.size(), 1u);
}

#ifndef _WIN32

// A conflict copy's name on a link (to a private file, say) is never followed: the file it leads
// to stays out of the note, and the note says which name it passed over.
TEST_F(NeverLoseTest, AConflictCopyThatIsALinkIsNotReadAndIsSaid) {
  WriteFile(NoteBytes("a"));
  Form1& form = Start();
  WriteBytes(Dir() / "private.txt", NoteBytes("a\r\nsecret"));
  std::filesystem::create_symlink(Dir() / "private.txt",
                                  Dir() / "vokil.sync-conflict-20240601-101500-ABCDEFG.dat");
  form.NoteFileChanged();
  EXPECT_EQ(desktop_.text, u"a");
  ASSERT_EQ(desktop_.notices.size(), 1u);
  EXPECT_NE(Utf8(desktop_.notices[0]).find("vokil.sync-conflict-20240601"), std::string::npos);
  form.NoteFileChanged();
  EXPECT_EQ(desktop_.notices.size(), 1u) << "said once as it stands";
}

// Root ignores permissions, so as root the child becomes nobody first.
bool BecomeNobody() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

// A copy that cannot be made (here a disk that takes no file as large as the edit) stops the
// write over the edit; the title says saves fail, and the retry goes on.
TEST_F(NeverLoseTest, AnEditThatCannotBeCopiedAsideIsNotWrittenOver) {
  WriteFile(NoteBytes("old"));
  const std::string edit = NoteBytes(std::string(100000, 'e'));
  const int code = testing::ExitCodeInChild([&] {
    Form1& form = Start();
    desktop_.text = u"typed";
    WriteFile(edit);
    const rlimit limit{65536, 65536};
    if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return 2;
    }
    form.NoteFileChanged();
    // The copy that could not be made is said at once, and tried again, before any save.
    if (!desktop_.notice.starts_with(kSaveFailingNotice)) return 7;
    if (desktop_.recheckDelay <= 0) return 8;
    form.Settled();
    if (FileBytes() != edit) return 3;
    if (!desktop_.notice.starts_with(kSaveFailingNotice)) return 4;
    if (desktop_.recheckDelay <= 0) return 5;
    RunRecheck();
    return FileBytes() == edit ? 0 : 6;
  });
  EXPECT_EQ(code, 0);
}

// A file the system will not let the note read for a while (held open, its permissions being
// changed) is read again later by itself, and taken once it reads.
TEST_F(NeverLoseTest, AFileThatCannotBeReadForAMomentIsReadAgainLater) {
  WriteFile(NoteBytes("old"));
  ASSERT_EQ(::chown(Path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(Dir().c_str(), 0777), 0);
  const int code = testing::ExitCodeInChild([&] {
    if (!BecomeNobody()) return 2;
    Form1& form = Start();
    WriteFile(NoteBytes("edited, then shut"));
    if (::chmod(Path().c_str(), 0) != 0 || ::access(Path().c_str(), R_OK) == 0) return 3;
    form.NoteFileChanged();
    if (desktop_.recheckDelay <= 0) return 4;  // to be read again later
    if (!desktop_.notice.starts_with(kFileUnreadableNotice)) return 5;
    if (::chmod(Path().c_str(), 0644) != 0) return 6;
    RunRecheck();
    if (desktop_.text != u"edited, then shut") return 7;
    return desktop_.notice.empty() ? 0 : 8;
  });
  ::chmod(Dir().c_str(), 0700);
  EXPECT_EQ(code, 0);
}

// A stop while saves fail (here a folder stands where the file goes) keeps the typed text in an
// emergency copy in the user's data folder, and the next start says where it is.
TEST_F(NeverLoseTest, AStopWhileSavesFailKeepsTheTextInAnEmergencyCopyTheNextStartTellsOf) {
  const std::filesystem::path data = Dir() / "data";
  const UserFiles user{{}, data / "vokil" / "emergency", {}};
  const int code = testing::ExitCodeInChild([&] {
    form_ = std::make_unique<Form1>(desktop_, Path(), [this] { return now_; }, user);
    desktop_.Run(*form_);
    Form1& form = *form_;
    std::filesystem::create_directory(Path());  // every save now fails
    desktop_.text = u"typed while saves fail";
    form.EndSession();
    if (desktop_.quitStatus != 1) return 3;
    const std::filesystem::path folder = data / "vokil" / "emergency";
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      copies.push_back(entry.path());
    }
    if (copies.size() != 1) return 4;
    if (ReadBytes(copies[0]) != NoteBytes("typed while saves fail")) return 5;
    if ((std::filesystem::status(folder).permissions() & std::filesystem::perms::all) !=
        std::filesystem::perms::owner_all) {
      return 6;
    }
    std::filesystem::remove(Path());
    FakeWindowServices next;
    Form1 again(next, Path(), {}, user);
    next.Run(again);
    if (next.notices.size() != 1) return 7;
    if (next.notices[0].find(u"前回の終了時") == std::u16string::npos) return 8;
    FakeWindowServices third;
    Form1 later(third, Path(), {}, user);
    third.Run(later);
    return third.notices.empty() ? 0 : 9;  // told once
  });
  EXPECT_EQ(code, 0);
}

// A read that the system refused (here no file descriptor is left, as while another program
// holds a Windows file locked) is no read: the edit it missed is read again later, although its
// stamp stayed as it was, and taken then.
TEST_F(NeverLoseTest, AReadTheSystemRefusedIsTriedAgainThoughTheStampStayed) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers look at memory through a pipe of their own, which no descriptor is left for.
  GTEST_SKIP() << "runs in the builds without the sanitizers";
#endif
  WriteFile(NoteBytes("old"));
  const int code = testing::ExitCodeInChild([&] {
    Form1& form = Start();
    WriteFile(NoteBytes("edited while locked"));
    AgeFile();  // its stamp proves it unchanged from now on
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    const rlimit none{0, limit.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &none) != 0) return 3;
    form.NoteFileChanged();
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 4;
    if (!desktop_.notice.starts_with(kFileUnreadableNotice)) return 5;
    if (desktop_.text != u"old") return 6;
    RunRecheck();
    if (desktop_.text != u"edited while locked") return 7;
    return desktop_.notice.empty() ? 0 : 8;
  });
  EXPECT_EQ(code, 0);
}

// The file cannot be moved aside (a folder the user may not write): the first dialog comes
// back, saying why, and the file stays as it was.
TEST_F(NeverLoseTest, AFailedMoveAsideGoesBackToTheFirstDialog) {
  const std::string bad = "12,0,x,0\r\n";
  WriteFile(bad);
  ASSERT_EQ(::chmod(Dir().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(Path().c_str(), 0644), 0);
  const int code = testing::ExitCodeInChild([&] {
    if (!BecomeNobody() || ::access(Dir().c_str(), W_OK) == 0) return 2;
    desktop_.nextAnswersAfterFailedRead = {ReadFailureChoice::StartAfresh};
    desktop_.answerAfterFailedRead = ReadFailureChoice::Quit;
    Start();
    if (desktop_.readFailures.size() != 2) return 3;
    const std::string second = Utf8(desktop_.readFailures[1]);
    if (second.find("名前を変えられなかった") == std::string::npos) return 4;
    if (desktop_.quitStatus != 1) return 5;
    if (FileBytes() != bad) return 6;
    return desktop_.failures.empty() ? 0 : 7;  // no report of an unexpected failure
  });
  ::chmod(Dir().c_str(), 0700);
  EXPECT_EQ(code, 0);
}

// A file the system will not let the note read (a program holds it) is read again less and
// less often; once it has been read, the next hold starts again from the first short wait.
TEST_F(NeverLoseTest, AHoldAfterAFileReadAgainStartsFromTheShortestWait) {
  ASSERT_EQ(::chmod(Dir().c_str(), 0777), 0);
  const int code = testing::ExitCodeInChild([&] {
    if (!BecomeNobody()) return 2;
    WriteFile(NoteBytes("old"));
    Form1& form = Start();
    const auto hold = [&](bool held) { return ::chmod(Path().c_str(), held ? 0 : 0644) == 0; };
    const auto lookAgain = [&] {
      now_ += std::chrono::milliseconds(desktop_.recheckDelay);
      desktop_.recheckDelay = -1;
      form.Recheck();
    };
    if (!hold(true)) return 3;
    form.NoteFileChanged();
    if (desktop_.recheckDelay != 3000) return 4;
    lookAgain();
    if (desktop_.recheckDelay != 6000) return 5;
    if (!hold(false)) return 6;
    lookAgain();
    if (desktop_.recheckDelay != -1 || desktop_.notice != u"") return 7;
    if (!hold(true)) return 8;
    form.NoteFileChanged();
    return desktop_.recheckDelay == 3000 ? 0 : 9;
  });
  ::chmod(Dir().c_str(), 0700);
  EXPECT_EQ(code, 0);
}

#endif  // !_WIN32

}  // namespace
}  // namespace vokil
