// The note window's logic against the in-memory desktop, with real data files.
#include "core/window/note_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "core/store/note_file.h"
#include "core/window/failure_text.h"
#include "core/window/text_format.h"
#include "tests/core/store/store_test_support.h"
#include "tests/core/window/fake_window_services.h"

namespace vokil {
namespace {

using testing::Utf8;

// Two overloads so that a test can look for Japanese text or for plain ASCII in a UTF-16 message;
// the ASCII one below converts the part first and then comes here. An empty part is found in any
// text, so a case with an empty expectation would prove nothing.
bool Contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}
bool Contains(std::u16string_view text, std::string_view ascii) {
  return Contains(text, FromUtf8(ascii));
}

// `value` in as few digits as print it: "11.25", "12".
std::string Shortest(double value) {
  // "%g" prints at most six significant digits and drops trailing zeros, so 11.25 gives "11.25"
  // and 12.0 gives "12". A sign, six digits, a point and an exponent fit well within 32
  // characters. FontSizeTest compares this text with the start of the saved file.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// A data file in a folder of its own for each test.
class NoteWindowTest : public testing::StoreDirTest {
 protected:
  // The one data file a test works on. The fixture's readers and writers and the form all go
  // through this path, so a test that edits the file behind the note's back touches the same file
  // the note saves.
  std::filesystem::path Path() const { return PathOf(); }

  void WriteFile(const std::string& bytes) { WriteBytes(Path(), bytes); }
  std::string FileBytes() const { return ReadBytes(Path()); }

  // The names of the regular files in the test's folder that begin with `prefix` and are longer
  // than it; with an empty prefix, all of them.
  std::vector<std::string> FilesStartingWith(std::string_view prefix) const {
    // The strict length comparison leaves out the file whose whole name is the prefix: with
    // "vokil.dat" as the prefix, the data file itself is not listed, but
    // "vokil.dat.unreadable-..." is. Names that begin with a dot, such as
    // ".vokil.dat.tmp-1234567890", do not match that prefix either.
    std::vector<std::string> files;
    for (const std::string& name : Entries()) {
      // Skips directories, including one that a test has put in the data file's place to make
      // saves fail.
      if (!std::filesystem::is_regular_file(Dir() / name)) continue;
      if (prefix.empty() || (name.size() > prefix.size() && name.starts_with(prefix))) {
        files.push_back(name);
      }
    }
    return files;
  }

  // Creates the form and runs the start, as the program does.
  Form1& Start() {
    // A second call in the same test builds the new form before the old one is destroyed by the
    // assignment, and both use the same desktop_. What the desktop has recorded, such as
    // quitStatus, stays unless the test resets it. The reference returned is valid until the next
    // call.
    form_ = std::make_unique<Form1>(
        desktop_, Path());
    desktop_.Run(*form_);
    return *form_;
  }

  // Declared before form_ because members are destroyed in reverse order: the form, which is built
  // on this desktop, must go first.
  FakeWindowServices desktop_;
  std::unique_ptr<Form1> form_;
};

TEST_F(NoteWindowTest, WithoutAFileTheDesignStaysAndTheFirstCloseWritesIt) {
  Form1& form = Start();

  EXPECT_EQ(desktop_.caption, std::u16string(u"簡易付箋紙システム 「ヴォキル」"));
  EXPECT_EQ(desktop_.fontName, std::u16string(u"ＭＳ Ｐゴシック"));
  EXPECT_EQ(desktop_.fontSize, 12.0);
  EXPECT_EQ(desktop_.timerInterval, 100);
  EXPECT_FALSE(desktop_.timerEnabled);
  // With StayOnTop at 0 no placement call is made at all, rather than one that asks for a normal
  // window.
  EXPECT_TRUE(desktop_.windowPosCalls.empty());
  EXPECT_TRUE(desktop_.text.empty());
  // A lone SetClientGeometry shows that no frame was restored: compare the next test, where a file
  // adds Width, Left, Height and Top after it.
  EXPECT_EQ(desktop_.log, std::vector<std::u16string>{u"SetClientGeometry"});
  // The client area is 6780 x 4125 twips at 2295, 1755, and the text area fills it.
  EXPECT_EQ(desktop_.left, 2295 - 15);
  // Twips become pixels at 15 to one. The frame starts 15 twips (1 pixel) left of the client area
  // and 300 twips (20 pixels) above it, which gives the 2280 and 1455 found in the saved file
  // below.
  EXPECT_EQ(desktop_.top, 1755 - 300);
  // The client area in pixels: 6780 / 15 = 452 across and 4125 / 15 = 275 down.
  EXPECT_EQ(desktop_.textWidth, 452);
  EXPECT_EQ(desktop_.textHeight, 275);
  EXPECT_EQ(form.BlankOnStart, 0);
  EXPECT_EQ(form.StayOnTop, 0);
  EXPECT_EQ(form.CornerFocus, 0);
  EXPECT_FALSE(std::filesystem::exists(Path()));

  desktop_.text = u"first line\r\nsecond, line";
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  // The first line holds the font size and the three flags, the second the frame as width, height,
  // top, left, and the rest is the quoted text with its line break and comma kept. The frame is
  // larger than the client area: 6780 + 30 = 6810 and 4125 + 375 = 4500, that is 2 pixels and 25
  // pixels more.
  EXPECT_EQ(FileBytes(), std::string("12,0,0,0\r\n6810,4500,1455,2280\r\n"
                                    "\"first line\r\nsecond, line\"\r\n"));
}

TEST_F(NoteWindowTest, AFileRestoresFontGeometryAndTextInOrder) {
  // All four frame numbers differ, so a mix-up of the file's order (width, height, top, left)
  // would show in the checks below. The left edge of -300 twips lies 20 pixels off the screen, and
  // enough of the window remains visible for that place to be kept.
  WriteFile("11.25,0,0,0\r\n7000,5000,1500,-300\r\n\"note\r\ntext\"\r\n");
  Start();

  EXPECT_EQ(desktop_.fontSize, 11.25);
  // The desktop is told the frame in the order Width, Left, Height, Top, which is neither the
  // file's order nor a single call. The design's geometry comes first in any case, so the file's
  // values replace it.
  EXPECT_EQ(desktop_.log,
            (std::vector<std::u16string>{u"SetClientGeometry", u"Width",
                         u"Left", u"Height", u"Top"}));
  EXPECT_EQ(desktop_.width, 7000);
  EXPECT_EQ(desktop_.height, 5000);
  EXPECT_EQ(desktop_.top, 1500);
  EXPECT_EQ(desktop_.left, -300);
  EXPECT_EQ(desktop_.text, u"note\r\ntext");
  // Integer division, then the frame's own share taken off: 7000 / 15 = 466, less 2 is 464, and
  // 5000 / 15 = 333, less 25 is 308.
  EXPECT_EQ(desktop_.textWidth, 7000 / 15 - 2);
  EXPECT_EQ(desktop_.textHeight, 5000 / 15 - 25);
}

// The text goes into a text area already at the client area's size, whether the frame is the
// design's or another, so that a desktop lays it out once, at the width it shows at, rather than
// at the design's width first and again when the area is fitted.
TEST_F(NoteWindowTest, TheTextGoesIntoTheFittedTextArea) {
  // The first frame equals the design's, so nothing need change size; the second differs. Each
  // round has a desktop and a form of its own, so that the sizes recorded in one round do not run
  // into the next.
  for (const char* frame : {"6810,4500,1455,2280", "7000,5000,1500,-300"}) {
    SCOPED_TRACE(frame);
    WriteFile(std::string("12,0,0,0\r\n") + frame + "\r\n\"note\"\r\n");
    FakeWindowServices desktop;
    Form1 form(desktop, Path());
    desktop.Run(form);
    EXPECT_EQ(desktop.text, u"note");
    // The expected list has a single pair, so this checks two things at once: that the text was
    // set one time, and that the text area already had the client area's size then.
    EXPECT_EQ(desktop.textSizeAtSetText,
              (std::vector<std::pair<int, int>>{{desktop.ClientWidth(), desktop.ClientHeight()}}));
  }
}

// The text goes between the store and the text area code unit for code unit: a note that starts
// with U+FEFF (a byte order mark typed or pasted into it) keeps it both ways, and a character
// outside the Basic Multilingual Plane stays one pair.
TEST_F(NoteWindowTest, TheTextReachesTheTextAreaAndTheFileUnchanged) {
  // The literal is cut after the byte order mark because a \x escape takes in all the hexadecimal
  // digits that follow: without the cut, the 1 and 2 of "12" would become part of \xBF. The marks
  // inside the text need no cut, since "m" and "n" are not hexadecimal digits.
  WriteFile("\xEF\xBB\xBF" "12,0,0,0\r\n6810,4500,1455,2280\r\n"
            "\"\xEF\xBB\xBFmemo \xF0\x9F\x98\x80\"\r\n");
  Form1& form = Start();
  // The mark at the start of the file is dropped as a sign of the encoding, while the one inside
  // the quotes is part of the note and has to arrive. The emoji is one surrogate pair here and
  // four bytes in the file.
  EXPECT_EQ(desktop_.text, std::u16string(u"\uFEFFmemo \U0001F600"));

  desktop_.text = std::u16string(u"\uFEFFnew \U0001F600");
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_EQ(FileBytes(), std::string("\xEF\xBB\xBF" "12,0,0,0\r\n6810,4500,1455,2280\r\n"
                                    "\"\xEF\xBB\xBFnew \xF0\x9F\x98\x80\"\r\n"));
}

// A stored flag and whether it counts as set. Exactly 1 is on: 2, -1 and both limits of a 16-bit
// integer are legal values that read without a failure and are off.
struct FlagCase {
  std::int16_t value;
  bool on;
};
// googletest finds this overload by the argument's namespace and prints the value in a failure;
// without it the parameter would be shown as raw bytes. The other PrintTo functions below serve
// the same end.
void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.value; }

class FlagTest : public NoteWindowTest, public ::testing::WithParamInterface<FlagCase> {
 protected:
  // A complete file with the three flags in the order the store keeps them, at the design's frame
  // and font size. A test sets one flag and leaves the others 0, so that an effect can be traced
  // to that flag.
  std::string FileWith(std::int16_t blank, std::int16_t top, std::int16_t corner) {
    return std::to_string(12) + ',' + std::to_string(blank) + ',' +
           std::to_string(top) + ',' + std::to_string(corner) +
           "\r\n6810,4500,1455,2280\r\n\"kept\"\r\n";
  }
};

// The text "kept" is in the file in each case, so an empty text area means that the flag held it
// back and not that there was nothing to show.
TEST_P(FlagTest, BlankOnStartLeavesTheTextAreaEmptyOnlyWhenExactlyOne) {
  WriteFile(FileWith(GetParam().value, 0, 0));
  Form1& form = Start();
  EXPECT_EQ(desktop_.text.empty(), GetParam().on);
  EXPECT_EQ(desktop_.width, 6810);  // the rest is restored all the same
  EXPECT_EQ(desktop_.fontSize, 12.0);
  // The flag goes back exactly as it was read, and so does the text of this run.
  desktop_.text = u"typed";
  // The saved flag must be the number read and not a tidy 0 or 1: a file with 2 is written back
  // with 2, although 2 behaved as off. With the flag at 1, the text typed in this run still
  // replaces the stored one that was not shown.
  form.Unload();
  EXPECT_TRUE(FileBytes().starts_with("12," + std::to_string(GetParam().value) + ",0,0\r\n"));
  EXPECT_TRUE(FileBytes().ends_with("\"typed\"\r\n"));
}

TEST_P(FlagTest, StayOnTopPlacesTheWindowTopmostWithoutActivatingIt) {
  WriteFile(FileWith(0, GetParam().value, 0));
  Form1& form = Start();
  if (GetParam().on) {
    // The frame in pixels, left and top first: 2280 / 15 = 152, 1455 / 15 = 97, 6810 / 15 = 454
    // and 4500 / 15 = 300. The file's order is width, height, top, left, so the figures change
    // places on the way.
    const WindowPosCall expected{
        FakeWindowServices::kHandle, HwndTopmost, 152, 97, 454, 300, 0x50};
    // A fatal check, because the next line indexes the list and must not run when it is empty.
    ASSERT_EQ(desktop_.windowPosCalls.size(), 1u);
    EXPECT_EQ(desktop_.windowPosCalls[0], expected);
  } else {
    EXPECT_TRUE(desktop_.windowPosCalls.empty());
  }
  EXPECT_EQ(form.StayOnTop, GetParam().value);
}

TEST_P(FlagTest, CornerFocusEnablesThePoll) {
  WriteFile(FileWith(0, 0, GetParam().value));
  Form1& form = Start();
  EXPECT_EQ(desktop_.timerEnabled, GetParam().on);
  // A quit that has already been asked for does not keep Unload from writing: the file checked
  // next still carries the flag as it was read.
  desktop_.Quit(0);
  form.Unload();
  EXPECT_TRUE(FileBytes().starts_with("12,0,0," + std::to_string(GetParam().value) + "\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Values, FlagTest,
                         ::testing::Values(FlagCase{1, true}, FlagCase{0, false},
                                           FlagCase{2, false}, FlagCase{-1, false},
                                           FlagCase{32767, false}, FlagCase{-32768, false}));

struct RoundingCase {
  float twips;
  std::int32_t pixels;
};
void PrintTo(const RoundingCase& c, std::ostream* out) { *out << c.twips << " twips"; }

class RoundingTest : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(RoundingTest, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(TwipsToPixels(GetParam().twips), GetParam().pixels);
}

// 2302 and 2303 lie on either side of the half at 2302.5 and go to 153 and 154. 7.5 and 22.5 are
// 0.5 and 1.5 pixels, giving 0 and 2. Values beyond a 32-bit integer stop at its limits, since
// converting such a float directly would be undefined behaviour.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundingTest,
    ::testing::Values(RoundingCase{2302.5f, 154},  // 153.5
                      RoundingCase{2287.5f, 152},  // 152.5
                      RoundingCase{2295, 153}, RoundingCase{2302, 153}, RoundingCase{2303, 154},
                      RoundingCase{7.5f, 0}, RoundingCase{22.5f, 2}, RoundingCase{0, 0},
                      RoundingCase{-2302.5f, -154}, RoundingCase{-2287.5f, -152},
                      RoundingCase{1e20f, INT32_MAX}, RoundingCase{-1e20f, INT32_MIN}));

// The desktop measures whole pixels, so 2302.5 twips stand on the pixel of 2310; the note keeps
// the figures it read for as long as the window stays on their pixels, and takes the desktop's
// once the user moves it.
TEST_F(NoteWindowTest, TwipsBetweenPixelsGoBackUnchangedUntilTheWindowMoves) {
  // Each frame figure is an odd multiple of 7.5, so none falls on a whole pixel: the width is
  // 453.5 pixels, the height 299.5, the top 96.5 and the left 153.5. Saving what the desktop
  // reports would therefore change all four numbers.
  const std::string file("12,0,0,0\r\n6802.5,4492.5,1447.5,2302.5\r\n\"\"\r\n");
  WriteFile(file);
  Form1& form = Start();
  EXPECT_EQ(desktop_.Left(), 2310);  // as the desktop reports it
  form.Settled();
  // Neither the autosave before nor this close changes the file, so rounding alone does not count
  // as a move.
  form.Unload();
  EXPECT_EQ(FileBytes(), file);

  desktop_.left = 2325;  // the user drags it one pixel to the right, and one pixel taller
  // The height was on pixel 300 (4500 twips), so 4515 is one more. In the file below, height and
  // left take the desktop's figures while width and top keep 6802.5 and 1447.5: the choice is made
  // for each number by itself and not for the frame as a whole.
  desktop_.height = 4515;
  form.Unload();
  EXPECT_EQ(FileBytes(), "12,0,0,0\r\n6802.5,4515,1447.5,2325\r\n\"\"\r\n");
}

TEST(TextFormatTest, PlacesTakeTheirArgumentsOnce) {
  // The text put in for %1 is "a%2", and its own %2 stays as it is, because replaced text is not
  // searched again. This matters when an argument is a path or text from a file. A place with no
  // argument (%3) and a lone % at the end also stay.
  EXPECT_EQ(Format(u"%2 と %1、%3 と 100%", {u"a%2", u"b"}), u"b と a%2、%3 と 100%");
  // The smallest 64-bit integer, written as a subtraction because 9223372036854775808 does not fit
  // a signed literal. A conversion that first negated the value would overflow here.
  EXPECT_EQ(Number(-9223372036854775807 - 1), u"-9223372036854775808");
  EXPECT_EQ(Number(0), u"0");
  EXPECT_EQ(OneDecimal(256.04), u"256.0");
}

TEST_F(NoteWindowTest, PlaceOnTopRoundsTheReportedFrame) {
  WriteFile("12,0,1,0\r\n6802.5,4492.5,1447.5,2302.5\r\n\"\"\r\n");
  Start();
  ASSERT_EQ(desktop_.windowPosCalls.size(), 1u);
  // The four figures lie at halves and show both directions of rounding: 153.5 gives 154 and 453.5
  // gives 454, while the top of 96.5 goes down to 96 and the height of 299.5 goes up to 300.
  const WindowPosCall expected{FakeWindowServices::kHandle, HwndTopmost, 154, 96, 454, 300, 0x50};
  EXPECT_EQ(desktop_.windowPosCalls[0], expected);
}

TEST_F(NoteWindowTest, AMinimizedWindowIsRestoredBeforeItsGeometryIsSaved) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"\"\r\n");
  Form1& form = Start();
  desktop_.state = WindowState::Minimized;
  // Unload brings the window back to normal before it reads the frame, so the file gets the frame
  // the user will want at the next start and not that of a minimized window.
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_EQ(desktop_.state, WindowState::Normal);
  EXPECT_TRUE(FileBytes().starts_with("12,0,0,0\r\n6810,4500,1455,2280\r\n"));
}

TEST_F(NoteWindowTest, FitTextAreaIsSkippedWhileMinimizedAndRunsAgainOnRestore) {
  Form1& form = Start();
  desktop_.state = WindowState::Minimized;
  // The new width arrives while the window is minimized, so the first Resize must leave the text
  // area at 452 pixels. The second, after the window is normal again, picks the change up: 9000 /
  // 15 = 600, less the 2 pixels of the frame.
  desktop_.width = 9000;
  form.Resize();
  EXPECT_EQ(desktop_.textWidth, 452);
  desktop_.state = WindowState::Normal;
  form.Resize();
  EXPECT_EQ(desktop_.textWidth, 600 - 2);
}

TEST_F(NoteWindowTest, ABadFileIsReportedAndTheWindowNeverAppears) {
  // "wide" stands where the width belongs, the first number on the second line, and the message is
  // expected to name just that place. The rest of the file would read, but nothing of it is used.
  const std::string bad("12,0,0,0\r\nwide,4500,1455,2280\r\n\"kept\"\r\n");
  WriteFile(bad);
  Start();
  EXPECT_EQ(desktop_.quitStatus, 1);
  EXPECT_FALSE(desktop_.shown);
  ASSERT_EQ(desktop_.readFailures.size(), 1);
  // In the user's words: the file, the line, the field and what belongs there.
  const std::u16string& message = desktop_.readFailures[0];
  for (const char16_t* part : {u"vokil.dat", u"2行目", u"ウィンドウの幅（Width）", u"「wide」",
                               u"整数（例：6810）", u"変更していません"}) {
    EXPECT_TRUE(Contains(message, std::u16string_view(part))) << Utf8(message);
  }
  // The failed start leaves the file byte for byte as it was, so the user can correct it by hand;
  // the message promises the same.
  EXPECT_EQ(FileBytes(), bad);
}

TEST_F(NoteWindowTest, ABadFileCanBeMovedAsideToStartAfresh) {
  // The file stops after the height, so the frame's top and left and the text are absent.
  const std::string bad("12,0,0,0\r\n6810,4500");
  WriteFile(bad);
  desktop_.answerAfterFailedRead = ReadFailureChoice::StartAfresh;
  Form1& form = Start();
  // quitStatus is an optional: empty means that nobody has asked the program to end, which differs
  // from a status of 0.
  EXPECT_FALSE(desktop_.quitStatus);
  EXPECT_TRUE(desktop_.shown);
  EXPECT_EQ(desktop_.left, 2295 - 15);  // the design
  const std::vector<std::string> aside = FilesStartingWith("vokil.dat.unreadable-");
  // The unreadable file is renamed and not copied: its bytes stand under the new name, and the old
  // path is free until the first save. The message must carry the new name, as the user has no
  // other way to learn where the old note went.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadBytes(Dir() / aside[0]), bad);
  ASSERT_EQ(desktop_.information.size(), 1);
  EXPECT_TRUE(Contains(desktop_.information[0], aside[0])) << Utf8(desktop_.information[0]);
  EXPECT_FALSE(std::filesystem::exists(Path()));

  desktop_.text = u"afresh";
  form.Unload();
  EXPECT_TRUE(FileBytes().ends_with("\"afresh\"\r\n"));
}

// A failure and a part of the sentence that has to appear in its description. The rest of the
// wording is left open, so it can be changed without touching these cases.
struct SaveWordsCase {
  const char* name;
  NoteFileFailure failure;
  const char16_t* words;
};
void PrintTo(const SaveWordsCase& c, std::ostream* out) { *out << c.name; }

class FailureWordsTest : public ::testing::TestWithParam<SaveWordsCase> {};

TEST_P(FailureWordsTest, SaysWhatHappenedInJapanese) {
  const std::u16string text = DescribeFailure(GetParam().failure);
  EXPECT_TRUE(Contains(text, std::u16string_view(GetParam().words))) << Utf8(text);
}

// A failure that comes from the operating system, with the problem left at its default. Problem
// below does the opposite and sets the store's own kind of failure.
NoteFileFailure System(int error) {
  NoteFileFailure failure;
  failure.systemError = error;
  return failure;
}
NoteFileFailure Problem(NoteFileProblem problem) {
  NoteFileFailure failure;
  failure.problem = problem;
  // 300 << 20 is 300 MiB, which the message shows as "300.0 MB" next to the limit of 256.0 MB. The
  // 64-bit type is there so that the shift cannot overflow. Problems that are not about size carry
  // the value too.
  failure.size = std::int64_t{300} << 20;
  return failure;
}

// The cases are built in a function because one of them depends on an #ifdef, and a preprocessor
// directive among the arguments of a macro such as INSTANTIATE_TEST_SUITE_P has undefined
// behaviour.
std::vector<SaveWordsCase> SaveWordsCases() {
  std::vector<SaveWordsCase> cases{
      SaveWordsCase{"disk full", System(ENOSPC), u"ディスクの空き容量が足りません"},
      SaveWordsCase{"permission", System(EACCES), u"権限がありません"},
      SaveWordsCase{"held by another program", System(EBUSY),
                    u"ほかのプログラムがファイルを開いたまま使っている"},
      SaveWordsCase{"a link", Problem(NoteFileProblem::kLink), u"リンク"},
      SaveWordsCase{"read-only place", System(EROFS), u"読み取り専用の場所"},
      SaveWordsCase{"too large to write", System(EFBIG), u"大きすぎて書き込めません"},
      SaveWordsCase{"other", System(EXDEV), u"システムエラーが起きました（18："},
      SaveWordsCase{"read-only file", Problem(NoteFileProblem::kReadOnly),
                    u"ファイルが読み取り専用になっています"},
      SaveWordsCase{"not a file", Problem(NoteFileProblem::kNotRegularFile),
                    u"通常のファイルではありません"},
      SaveWordsCase{"too large to read", Problem(NoteFileProblem::kTooLarge),
                    u"大きすぎます（300.0 MB）。読み込めるのは256.0 MB まで"},
      SaveWordsCase{"folder not writable names it",
                    [] {
                      NoteFileFailure failure = Problem(NoteFileProblem::kFolderNotWritable);
                      // With a path, the message names the folder, here one with a Japanese name;
                      // the u8 literal keeps its bytes UTF-8 whatever encoding the compiler uses
                      // for plain literals. The next case has no path and checks the advice alone.
                      failure.path = std::filesystem::path(u8"メモ帳");
                      return failure;
                    }(),
                    u"フォルダー「メモ帳」に新しいファイルを作れません"},
      SaveWordsCase{"folder not writable says what to do",
                    Problem(NoteFileProblem::kFolderNotWritable),
                    u"フォルダーへの書き込みを許可するか、プログラムを vokil.dat と一緒に書き込める"
                    u"フォルダーへ移してください"}};
#ifdef EDQUOT  // a system with disk quotas
  // A used-up quota gets the same words as a full disk, since for the user both mean that there is
  // no room left.
  cases.push_back(SaveWordsCase{"quota", System(EDQUOT), u"ディスクの空き容量が足りません"});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureWordsTest, ::testing::ValuesIn(SaveWordsCases()),
    [](const auto& info) {
      // googletest accepts only letters, digits and underscores in a parameter's name, so the
      // blanks and hyphens of the readable names are replaced. Two names that differed just in
      // those characters would clash.
      std::string name = info.param.name;
      std::replace_if(name.begin(), name.end(), [](char c) { return c == ' ' || c == '-'; }, '_');
      return name;
    });

class FailedSaveTest : public NoteWindowTest {
 protected:
  // A directory in the file's place makes every save fail, whoever runs the test.
  void BlockTheFile() { ASSERT_TRUE(std::filesystem::create_directory(Path())); }
};

TEST_F(FailedSaveTest, KeepingTheNoteOpenCancelsTheCloseAndTheNextCloseTriesAgain) {
  Form1& form = Start();
  BlockTheFile();
  desktop_.text = u"precious";
  // KeepOpen is the answer that cancels the close. The text area keeps the note, and no quit
  // status is set, so the program goes on as before.
  EXPECT_EQ(form.Unload(), CloseAnswer::KeepOpen);
  EXPECT_FALSE(desktop_.quitStatus);
  ASSERT_EQ(desktop_.saveFailures.size(), 1);
  EXPECT_TRUE(Contains(desktop_.saveFailures[0], u"vokil.dat"));
  EXPECT_EQ(desktop_.text, u"precious");

  // Removing the directory succeeds only if it is empty, so this also shows that the failed save
  // left nothing inside it. With the way free, the same Unload works without a new start.
  ASSERT_TRUE(std::filesystem::remove(Path()));
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_TRUE(FileBytes().ends_with("\"precious\"\r\n"));
}

TEST_F(FailedSaveTest, QuittingWithoutSavingEndsWithAFailureStatus) {
  Form1& form = Start();
  BlockTheFile();
  desktop_.answerAfterFailedSave = SaveFailureChoice::QuitWithoutSaving;
  // The close goes ahead although nothing was written, and the status of 1 is what tells the
  // caller of the program that the note was lost.
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_EQ(desktop_.quitStatus, 1);
}

// A pointer position and the number of focus requests expected after two polls. The corner counts
// twice because each poll asks anew as long as another window has the keyboard.
struct CornerCase {
  std::int32_t x, y;
  int focusRequests;
};
void PrintTo(const CornerCase& c, std::ostream* out) { *out << '(' << c.x << ", " << c.y << ')'; }

class CornerTest : public NoteWindowTest, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(CornerTest, OnlyTheCornerPixelAsksForTheFocus) {
  WriteFile("12,0,0,1\r\n6810,4500,1455,2280\r\n\"\"\r\n");
  Form1& form = Start();
  desktop_.cursor = {GetParam().x, GetParam().y};
  form.Timer();
  form.Timer();
  EXPECT_EQ(desktop_.focusRequests, GetParam().focusRequests);
}

// The direct neighbours of the corner are included on both sides. Coordinates of -1 occur on a
// desktop with a screen to the left of or above the primary one, so a test for "at most 0" in
// place of "exactly 0" would fail here.
INSTANTIATE_TEST_SUITE_P(Points, CornerTest,
                         ::testing::Values(CornerCase{0, 0, 2}, CornerCase{0, 1, 0},
                                           CornerCase{1, 0, 0}, CornerCase{-1, 0, 0},
                                           CornerCase{0, -1, 0}, CornerCase{500, 400, 0}));

TEST_F(NoteWindowTest, TheCornerAsksForTheFocusOnlyWhileAnotherWindowHasTheKeyboard) {
  WriteFile("12,0,0,1\r\n6810,4500,1455,2280\r\n\"\"\r\n");
  Form1& form = Start();
  desktop_.cursor = {0, 0};
  // With the note already in front, the pointer resting in the corner must not lead to a request
  // at each poll. The request comes as soon as another window has the keyboard, without the
  // pointer having to leave the corner first.
  desktop_.foreground = true;
  form.Timer();
  form.Timer();
  EXPECT_EQ(desktop_.focusRequests, 0);
  // The user goes on in another program, then pushes the pointer into the corner again.
  desktop_.foreground = false;
  form.Timer();
  EXPECT_EQ(desktop_.focusRequests, 1);
}

TEST_F(NoteWindowTest, AnotherNoteOnTheSameFileEndsThisOneWithoutTouchingTheFile) {
  const std::string bytes("12,0,0,0\r\n6810,4500,1455,2280\r\n\"other\"\r\n");
  WriteFile(bytes);
  // Set before Start, because the claim is made during the start. The status of 0 below says that
  // a second start on the same note is not an error.
  desktop_.anotherNoteOpen = true;
  Start();
  EXPECT_EQ(desktop_.claims,
            std::vector<std::filesystem::path>{Path()});
  EXPECT_EQ(desktop_.quitStatus, 0);
  EXPECT_FALSE(desktop_.shown);
  EXPECT_TRUE(desktop_.text.empty());
  EXPECT_EQ(FileBytes(), bytes);
}

TEST_F(NoteWindowTest, EndOfSessionSavesAsACloseDoesAndEndsWell) {
  Form1& form = Start();
  desktop_.text = u"typed before logout";
  // As with Unload, the window is minimized when the end comes, and the saved frame is still the
  // normal one.
  desktop_.state = WindowState::Minimized;
  form.EndSession();
  EXPECT_EQ(desktop_.quitStatus, 0);
  EXPECT_EQ(FileBytes(), std::string("12,0,0,0\r\n6810,4500,1455,2280\r\n"
                                    "\"typed before logout\"\r\n"));
}

TEST_F(NoteWindowTest, AFailedSaveAtEndOfSessionEndsWithAFailureStatusAndNoDialog) {
  Form1& form = Start();
  // A directory at the data file's path makes the save fail. At the end of a session nobody may be
  // there to answer, so the failure shows in the exit status and both lists of dialogs stay empty.
  ASSERT_TRUE(std::filesystem::create_directory(Path()));
  form.EndSession();
  EXPECT_EQ(desktop_.quitStatus, 1);
  EXPECT_TRUE(desktop_.saveFailures.empty());
  EXPECT_TRUE(desktop_.failures.empty());
}

TEST_F(NoteWindowTest, AutosaveWritesOnlyChangesAndLeavesTheWindowAsItIs) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"\"\r\n");
  Form1& form = Start();
  EXPECT_EQ(desktop_.settleDelay, 2000);
  EXPECT_EQ(desktop_.longestSettleDelay, 10000);
  desktop_.text = u"draft";
  desktop_.width = 9000;
  desktop_.state = WindowState::Maximized;
  // Settled is the autosave: it runs once the user has paused. Unlike Unload it must not disturb
  // the window, so the maximized state stays while the text and the new width go into the file.
  form.Settled();
  EXPECT_EQ(desktop_.state, WindowState::Maximized);
  EXPECT_EQ(FileBytes(), std::string("12,0,0,0\r\n9000,4500,1455,2280\r\n\"draft\"\r\n"));

  // Nothing changed since: the file is not written again, even when something else replaced it.
  WriteFile("sentinel");
  form.Settled();
  EXPECT_EQ(FileBytes(), std::string("sentinel"));
}

TEST_F(NoteWindowTest, AnUntouchedNoteIsNotWrittenBeforeTheClose) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"kept\"\r\n");
  Form1& form = Start();
  WriteFile("sentinel");
  // Right after the start, the note's content equals what was read, so there is nothing to write
  // even though no save has happened yet.
  form.Settled();
  EXPECT_EQ(FileBytes(), std::string("sentinel"));
}

TEST_F(NoteWindowTest, AFailedAutosaveKeepsTheNoteOpenAndTheNextChangeTriesAgain) {
  Form1& form = Start();
  ASSERT_TRUE(std::filesystem::create_directory(Path()));
  desktop_.text = u"draft";
  form.Settled();
  EXPECT_FALSE(desktop_.quitStatus);
  EXPECT_TRUE(desktop_.failures.empty());
  EXPECT_TRUE(desktop_.saveFailures.empty());

  ASSERT_TRUE(std::filesystem::remove(Path()));
  // The new text makes the note differ from the state of the failed attempt, and the autosave
  // tries again. The first failure showed no dialog, as the user was in the middle of typing.
  desktop_.text = u"draft 2";
  form.Settled();
  EXPECT_TRUE(FileBytes().ends_with("\"draft 2\"\r\n"));
}

// The size as written in the file and the size that must be in effect. Sizes above 0 and up to
// 2160 pass; 0, -3, 2161 and 1E+30 are numbers that read well but give the design's 12.
struct FontCase {
  const char* stored;
  double shown;
};
void PrintTo(const FontCase& c, std::ostream* out) { *out << c.stored; }

class FontSizeTest : public NoteWindowTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(FontSizeTest, ASizeTheTextAreaCannotTakeShowsAndSavesTheDesignSize) {
  WriteFile(std::string(GetParam().stored) + ",0,0,0\r\n6810,4500,1455,2280\r\n\"\"\r\n");
  Form1& form = Start();
  EXPECT_EQ(desktop_.fontSize, GetParam().shown);
  form.Unload();
  // The replacement is also what gets saved: a file with 2161 is written back with 12. This
  // differs from the flags, which keep the number that was read.
  EXPECT_TRUE(FileBytes().starts_with(Shortest(GetParam().shown) + ",0,0,0\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FontSizeTest,
                         ::testing::Values(FontCase{"9", 9}, FontCase{"11.25", 11.25},
                                           FontCase{"2160", 2160}, FontCase{"0", 12},
                                           FontCase{"-3", 12}, FontCase{"2161", 12},
                                           FontCase{"1E+30", 12}));

struct PlacementCase {
  const char* name;
  ScreenArea frame;
  ScreenArea placed;
};
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, AFrameTheUserCannotSeeOrGrabIsBroughtOntoAScreen) {
  // A primary screen and a second one to its right, lower and smaller.
  const std::vector<ScreenArea> screens{{0, 0, 1280, 1024}, {1280, 200, 800, 600}};
  // Two steps show in the results: the size is brought into the range from 100 x 50 up to the
  // screen's own, and the frame is moved if too little of its top edge can be seen. A frame partly
  // off a screen may stay where it is, since the user can still take hold of its title bar.
  const ScreenArea placed = KeepOnScreen(GetParam().frame, screens);
  const ScreenArea& want = GetParam().placed;
  EXPECT_EQ(placed.left, want.left);
  EXPECT_EQ(placed.top, want.top);
  EXPECT_EQ(placed.width, want.width);
  EXPECT_EQ(placed.height, want.height);
}

// A frame that must move goes just as far as needed. "Right of everything" ends at 1280 + 800 -
// 454 = 1626, and "under the second screen" at 200 + 600 - 300 = 500. "Taller than its screen" is
// cut from 900 to 600 but keeps its top at 250, although it then reaches past the bottom at 800.
// The frame at 1240 stays: 414 of its 454 pixels lie on the second screen.
INSTANTIATE_TEST_SUITE_P(
    Frames, PlacementTest,
    ::testing::Values(
        PlacementCase{"on screen", {100, 100, 454, 300}, {100, 100, 454, 300}},
        PlacementCase{"partly off the left edge", {-300, 100, 454, 300}, {-300, 100, 454, 300}},
        PlacementCase{"partly under the bottom", {100, 900, 454, 300}, {100, 900, 454, 300}},
        PlacementCase{"smallest usable", {10, 10, 100, 50}, {10, 10, 100, 50}},
        PlacementCase{"title bar above the screen", {-453, -299, 454, 300}, {0, 0, 454, 300}},
        PlacementCase{"only the bottom edge on screen", {100, -290, 454, 300}, {100, 0, 454, 300}},
        PlacementCase{"too little of the top edge", {1270, 100, 454, 300}, {1280, 200, 454, 300}},
        PlacementCase{"one pixel square", {152, 97, 1, 1}, {152, 97, 100, 50}},
        PlacementCase{"thinner than its frame", {152, 97, 2, 25}, {152, 97, 100, 50}},
        PlacementCase{"no size", {152, 97, 0, 0}, {152, 97, 100, 50}},
        PlacementCase{"negative size", {152, 97, -454, -300}, {152, 97, 100, 50}},
        PlacementCase{"larger than any screen", {0, 0, INT32_MAX, INT32_MAX}, {0, 0, 1280, 1024}},
        PlacementCase{"taller than its screen", {1400, 250, 454, 900}, {1400, 250, 454, 600}},
        PlacementCase{"too little of the top edge on one screen", {1240, 300, 454, 300},
                      {1240, 300, 454, 300}},
        PlacementCase{"on the second screen", {1500, 300, 454, 300}, {1500, 300, 454, 300}},
        PlacementCase{"right of everything", {3000, 300, 454, 300}, {1626, 300, 454, 300}},
        PlacementCase{"left of everything", {-2000, 500, 454, 300}, {0, 500, 454, 300}},
        PlacementCase{"under the second screen", {1400, 900, 454, 300}, {1400, 500, 454, 300}},
        PlacementCase{"too big for the nearest", {2500, 300, 1000, 700}, {1280, 200, 800, 600}},
        PlacementCase{"far above", {100, -5000, 454, 300}, {100, 0, 454, 300}}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST_F(NoteWindowTest, ASavedPlaceOnAScreenThatIsGoneComesBackOnTheNearestScreen) {
  // The left edge of 30000 twips is pixel 2000, beyond a screen 1280 pixels wide. The window is
  // pushed back until its right edge meets the screen's: 1280 - 454 = 826 pixels, or 12390 twips.
  // Top and width were fine and keep their values.
  WriteFile("12,0,0,0\r\n6810,4500,1500,30000\r\n\"\"\r\n");
  Start();
  EXPECT_EQ(desktop_.left, (1280 - 454) * 15);
  EXPECT_EQ(desktop_.top, 1500);
  EXPECT_EQ(desktop_.width, 6810);
}

TEST_F(NoteWindowTest, AHugeSavedFrameOpensAtTheScreensSizeWithItsTitleBarOnScreen) {
  // 1e38 still fits a float and is finite, so the file reads without a failure, but as a pixel
  // count it is far beyond a 32-bit integer. The window must come out at the screen's size and not
  // at a size made by overflow.
  WriteFile("12,0,0,0\r\n1e38,1e38,0,0\r\n\"\"\r\n");
  Start();
  EXPECT_EQ(desktop_.width, 1280 * 15);
  EXPECT_EQ(desktop_.height, 1024 * 15);
  EXPECT_EQ(desktop_.left, 0);
  EXPECT_EQ(desktop_.top, 0);
}

// What a run that could not read its file may do afterwards, by every path that writes.
struct AfterFailedReadCase {
  const char* name;
  std::string file;
  void (*then)(Form1&, FakeWindowServices&);
};
void PrintTo(const AfterFailedReadCase& c, std::ostream* out) { *out << c.name; }

class AfterFailedReadTest : public NoteWindowTest,
                            public ::testing::WithParamInterface<AfterFailedReadCase> {};

TEST_P(AfterFailedReadTest, NothingWritesTheUnreadFile) {
  WriteFile(GetParam().file);
  Form1& form = Start();
  ASSERT_EQ(desktop_.quitStatus, 1);
  // The start has already asked for the end, with the default answer to the read failure. Clearing
  // the status lets the step under test set its own, and the changed text gives a save something
  // to write, so an unchanged file is proof that the write was refused.
  desktop_.quitStatus.reset();
  desktop_.text = u"typed into nothing";
  GetParam().then(form, desktop_);
  EXPECT_EQ(FileBytes(), GetParam().file);
  // An empty prefix lists all regular files, so this also rules out a temporary file or a copy
  // left beside the data file.
  EXPECT_EQ(FilesStartingWith(""), std::vector<std::string>{"vokil.dat"});
}

// The four files fail in different places: a number with letters after it, a frame cut short, a
// missing flag and a missing text. Ending the session must report status 1 again, because the note
// was not saved.
INSTANTIATE_TEST_SUITE_P(
    Paths, AfterFailedReadTest,
    ::testing::Values(
        AfterFailedReadCase{"signal", "12abc,0,0,0\r\n6810,4500,1455,2280\r\n\"x\"\r\n",
                            [](Form1& form, FakeWindowServices& desktop) {
                              form.EndSession();
                              EXPECT_EQ(desktop.quitStatus, 1);
                            }},
        AfterFailedReadCase{"close", "12,0,0,0\r\n6810,4500",
                            [](Form1& form, FakeWindowServices&) { form.Unload(); }},
        AfterFailedReadCase{"autosave", "12,0,0",
                            [](Form1& form, FakeWindowServices&) { form.Settled(); }},
        AfterFailedReadCase{"desktop gone", "12,0,0,0\r\n6810,4500,1455,2280\r\n",
                            [](Form1& form, FakeWindowServices&) { form.Abandoned(); }}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST_F(NoteWindowTest, WhenTheDesktopIsGoneTheChangedNoteIsWrittenWithoutTouchingTheWindow) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"\"\r\n");
  Form1& form = Start();
  desktop_.text = u"last words";
  desktop_.state = WindowState::Maximized;
  // Abandoned saves without asking the window for anything: the state stays maximized, and no quit
  // status is set, since there is no desktop left to act on it.
  form.Abandoned();
  EXPECT_EQ(desktop_.state, WindowState::Maximized);
  EXPECT_FALSE(desktop_.quitStatus);
  EXPECT_EQ(FileBytes(), std::string("12,0,0,0\r\n6810,4500,1455,2280\r\n\"last words\"\r\n"));

  // A failure then shows nothing: no dialog, and no notice in the title.
  ASSERT_TRUE(std::filesystem::remove(Path()));
  ASSERT_TRUE(std::filesystem::create_directory(Path()));
  desktop_.text = u"more";
  form.Abandoned();
  EXPECT_TRUE(desktop_.failures.empty());
  EXPECT_TRUE(desktop_.saveFailures.empty());
  EXPECT_EQ(desktop_.notice, u"");
}

TEST_F(NoteWindowTest, WhileSavesFailTheCaptionSaysSoUntilASaveWorks) {
  const std::u16string failing = std::u16string(kSaveFailingNotice);
  Form1& form = Start();
  ASSERT_TRUE(std::filesystem::create_directory(Path()));
  desktop_.text = u"draft";
  // The notice begins with the fixed words and may go on with details, hence starts_with. An
  // autosave failure is shown here and not in a dialog, and a close that fails as well leaves the
  // notice standing.
  form.Settled();
  // The save looked at the file first and says what stands there, after the failure.
  EXPECT_TRUE(desktop_.notice.starts_with(failing)) << Utf8(desktop_.notice);
  EXPECT_EQ(form.Unload(), CloseAnswer::KeepOpen);  // the close's dialog comes as before
  EXPECT_EQ(desktop_.saveFailures.size(), 1);
  EXPECT_TRUE(desktop_.notice.starts_with(failing)) << Utf8(desktop_.notice);

  ASSERT_TRUE(std::filesystem::remove(Path()));
  desktop_.text = u"draft 2";
  form.Settled();
  // The first save that works clears the notice; the user need not do anything to dismiss it.
  EXPECT_EQ(desktop_.notice, u"");
  EXPECT_TRUE(FileBytes().ends_with("\"draft 2\"\r\n"));
}

TEST_F(NoteWindowTest, AFileKeptInUtf8IsSavedInUtf8) {
  // Code page 932 could hold this text; the file's own encoding wins.
  WriteFile("\xEF\xBB\xBF" "12,0,0,0\r\n6810,4500,1455,2280\r\n\"\xE3\x83\xA1\xE3\x83\xA2\"\r\n");
  Form1& form = Start();
  EXPECT_EQ(desktop_.text, std::u16string(u"メモ"));
  desktop_.text += u'!';
  form.Unload();
  EXPECT_EQ(FileBytes(), std::string("\xEF\xBB\xBF" "12,0,0,0\r\n6810,4500,1455,2280\r\n"
                                    "\"\xE3\x83\xA1\xE3\x83\xA2!\"\r\n"));
}

TEST_F(NoteWindowTest, TheBytesOfAFileThatDoesNotDecodeAreKeptBeforeTheFirstSave) {
  // 0x81 0x20 is a lead byte without its trail byte: not code page 932, and not UTF-8 either.
  const std::string original("12,0,0,0\r\n6810,4500,1455,2280\r\n\"ab\x81 cd\"\r\n");
  WriteFile(original);
  Form1& form = Start();
  // The text as shown cannot be turned back into the original bytes, so saving it loses them. The
  // change makes the autosave write, and the close that follows is a second chance to make a copy;
  // a single copy must come of both.
  desktop_.text += u'!';
  form.Settled();
  form.Unload();
  const std::vector<std::string> kept = FilesStartingWith("vokil.dat");
  ASSERT_EQ(kept.size(), 1u);
  const std::string copy = ReadBytes(Dir() / kept[0]);
  EXPECT_EQ(copy, original);  // made once, before the first save
  EXPECT_NE(FileBytes(), original);
}

TEST_F(NoteWindowTest, OnlyTheNoteThatHoldsTheFileClearsAwayAKilledSavesTemporaryFile) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"\"\r\n");
  // The name a save gives its temporary file. If the note that was refused removed it, a save
  // under way in the other note could lose its file just before the rename.
  const std::filesystem::path leftover = Dir() / ".vokil.dat.tmp-1234567890";
  WriteBytes(leftover, "");
  desktop_.anotherNoteOpen = true;
  Start();
  EXPECT_TRUE(std::filesystem::exists(leftover));

  desktop_.anotherNoteOpen = false;
  desktop_.quitStatus.reset();
  // A new form on the same desktop, now with the claim granted. It removes the leftover and leaves
  // the data file alone. The status from the refused start had to be cleared first.
  Start();
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::exists(Path()));
}

class LiveEditTest : public NoteWindowTest {
 protected:
  // Someone else writes the data file while the note runs, and the desktop reports it.
  void EditFile(Form1& form, const std::string& bytes) {
    // The order matters: the file is changed first and reported second, since NoteFileChanged
    // reads the file as it stands at the time of the call.
    WriteFile(bytes);
    form.NoteFileChanged();
  }
  std::vector<std::string> Copies() const {
    return FilesStartingWith("vokil.dat");
  }
};

TEST_F(LiveEditTest, AnUnchangedNoteTakesTheEditedFileWhole) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"old\"\r\n");
  Form1& form = Start();
  EXPECT_EQ(desktop_.watched.size(), 1u);
  // The note has no changes of its own, so nothing needs merging: size, flags, frame and text all
  // come from the file. The new StayOnTop of 1 leads to the one placement call checked below.
  EditFile(form, "14,0,1,1\r\n7500,5250,1500,3000\r\n\"new\"\r\n");
  EXPECT_EQ(desktop_.fontSize, 14.0);
  EXPECT_EQ(desktop_.text, u"new");
  EXPECT_EQ(desktop_.width, 7500);
  EXPECT_EQ(desktop_.left, 3000);
  EXPECT_TRUE(desktop_.timerEnabled);
  ASSERT_EQ(desktop_.windowPosCalls.size(), 1u);
  EXPECT_EQ(desktop_.windowPosCalls[0].insertAfter, HwndTopmost);
  EXPECT_TRUE(desktop_.failures.empty());

  // Taken in, the file counts as written: nothing to autosave.
  WriteFile("sentinel");
  form.Settled();
  EXPECT_EQ(FileBytes(), std::string("sentinel"));

  // And the options go off again.
  EditFile(form, "14,0,0,0\r\n7500,5250,1500,3000\r\n\"new\"\r\n");
  EXPECT_FALSE(desktop_.timerEnabled);
  ASSERT_EQ(desktop_.windowPosCalls.size(), 2u);
  EXPECT_EQ(desktop_.windowPosCalls[1].insertAfter, HwndNoTopmost);
  EXPECT_EQ(desktop_.windowPosCalls[1].flags, SwpNoActivate);
}

TEST_F(LiveEditTest, TheNotesOwnSaveIsNotTakenForAnEdit) {
  Form1& form = Start();
  desktop_.text = u"typed";
  form.Settled();
  desktop_.text = u"typed on";
  // The text was changed after the save, so if the note took its own write for someone else's
  // edit, it would merge or overwrite what was typed. The content it finds is what it wrote
  // itself, and it does nothing, not even make a copy.
  form.NoteFileChanged();  // the folder changed with the save
  EXPECT_EQ(desktop_.text, u"typed on");
  EXPECT_TRUE(Copies().empty());
}

TEST_F(LiveEditTest, WithChangesOfItsOwnTheNoteTakesTheOptionsAndKeepsBothTextsAndACopy) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"old\"\r\n");
  Form1& form = Start();
  desktop_.text = u"mine";
  // Differs from the note in all parts at once. Font size and flags are taken from the file, both
  // texts are kept, the frame stays the note's, and the edited file is copied whole, so that
  // nothing the other writer did is lost when the merged note is saved over it.
  const std::string edited("16,1,0,1\r\n7500,5250,1500,3000\r\n\"theirs\"\r\n");
  EditFile(form, edited);
  EXPECT_EQ(desktop_.fontSize, 16.0);
  EXPECT_TRUE(desktop_.timerEnabled);
  EXPECT_EQ(desktop_.text, u"mine\r\ntheirs");  // the same line changed on both: both, mine first
  EXPECT_EQ(desktop_.width, 6810);  // a merged note keeps its own frame
  const std::vector<std::string> copies = Copies();
  ASSERT_EQ(copies.size(), 1u);
  const std::string copy = ReadBytes(Dir() / copies[0]);
  EXPECT_EQ(copy, edited);

  // BlankOnStart is now 1, but it acts at a start: the running note keeps its text and the save
  // writes the merged lines with the flag beside them.
  form.Settled();
  EXPECT_EQ(FileBytes(), std::string("16,1,0,1\r\n6810,4500,1455,2280\r\n\"mine\r\ntheirs\"\r\n"));
}

TEST_F(LiveEditTest, AnEditThatDoesNotReadIsShownAndNotWrittenOverUntilTheNoteChanges) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"old\"\r\n");
  Form1& form = Start();
  // The third number on the first line is a word, so this file fails at StayOnTop. Unlike a bad
  // file at the start, it does not end the note, which still has its own good content.
  const std::string bad("12,0,zero,0\r\n6810,4500,1455,2280\r\n\"half-way\"\r\n");
  EditFile(form, bad);
  EXPECT_FALSE(desktop_.quitStatus);
  EXPECT_TRUE(desktop_.failures.empty());
  // A few words after the caption; which line and field, what was found and what belongs there
  // in the note's notice: no dialog takes the keyboard.
  EXPECT_EQ(desktop_.notice, std::u16string(kFileUnreadableNotice));
  ASSERT_EQ(desktop_.notices.size(), 1u);
  const std::u16string& detail = desktop_.notices[0];
  for (const char16_t* part : {u"vokil.dat", u"1行目の常に手前に表示する設定（StayOnTop）",
                               u"「zero」", u"0（オフ）または1（オン）"}) {
    EXPECT_TRUE(Contains(detail, std::u16string_view(part))) << Utf8(detail);
  }
  // Read again as it stands, the same file says nothing new.
  form.NoteFileChanged();
  EXPECT_EQ(desktop_.notices.size(), 1u);
  EXPECT_EQ(desktop_.text, u"old");
  // Neither an autosave nor a close writes over the bad file while the note has nothing new;
  // someone may still be halfway through the edit. The close succeeds all the same, as the note
  // loses nothing.
  form.Settled();
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_EQ(FileBytes(), bad);

  // Now the note has text that exists nowhere else, which outweighs the broken edit. The
  // successful write also takes the notice away.
  desktop_.text = u"old, and more";
  form.Settled();
  EXPECT_TRUE(FileBytes().ends_with("\"old, and more\"\r\n"));
  EXPECT_EQ(desktop_.notice, u"");
}

// Every failure the store can report, for each field where it names one, and the system's
// refusals: the words a user may read in a dialog or the note's notice.
std::vector<std::u16string> EveryFailureWording() {
  std::vector<std::u16string> words;
  const char* fields[] = {"FontSize", "BlankOnStart", "StayOnTop", "CornerFocus", "Width",
                          "Height",   "Top",          "Left",      "Text",        "Other"};
  const NoteFileProblem problems[] = {
      NoteFileProblem::kEndsEarly,       NoteFileProblem::kNotANumber,
      NoteFileProblem::kOutOfRange,      NoteFileProblem::kNotFinite,
      NoteFileProblem::kNotRegularFile,  NoteFileProblem::kTooLarge,
      NoteFileProblem::kReadOnly,        NoteFileProblem::kFolderReplaced,
      NoteFileProblem::kFolderNotWritable, NoteFileProblem::kLink};
  // Each problem is paired with each field name, 10 times 10, including pairs a file could not
  // produce and the name "Other", which is none of the stored fields. With the 11 system errors
  // and the message on copies this gives 112 texts.
  for (const NoteFileProblem problem : problems) {
    for (const char* field : fields) {
      NoteFileFailure failure = Problem(problem);
      failure.field = field;
      failure.line = 2;
      // Too large for a 16-bit flag, so the range message is built with it. It is not one of the
      // numbers the wording test forbids, so quoting it back does not trip that test.
      failure.found = u"99999";
      failure.path = std::filesystem::path("/home/user/notes/vokil.dat");
      words.push_back(DescribeFailure(failure));
    }
  }
  for (const int error : {ENOENT, EACCES, EBUSY, ENOSPC, EROFS, EFBIG, EISDIR, ENAMETOOLONG, EIO,
                          ENOMEM, EXDEV}) {
    words.push_back(DescribeSystemError(error));
  }
  words.push_back(DescribeKeptCopiesPilingUp(3));
  return words;
}

// Copies that pile up beyond their cap are counted, and said to be kept.
TEST(FailureWordingTest, CopiesPilingUpAreCountedAndKept) {
  const std::u16string words = DescribeKeptCopiesPilingUp(3);
  for (const char16_t* part : {u"上限の20個を3個超えて", u"消していません"}) {
    EXPECT_TRUE(Contains(words, std::u16string_view(part))) << Utf8(words);
  }
}

// The ASCII digits alone. A full-width digit lies above 0x7F and so counts as Japanese text in the
// check below.
bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

TEST(FailureWordingTest, SpeaksTheUsersWordsAndKeepsNumbersWithTheirWords) {
  for (const std::u16string& words : EveryFailureWording()) {
    // The window's units and the flags' storage are the program's business, not the user's.
    for (const char16_t* foreign : {u"twip", u"32767", u"32768", u"装置"}) {
      EXPECT_FALSE(Contains(words, std::u16string_view(foreign))) << Utf8(words);
    }
    // A space between a number and the Japanese around it lets a line break fall inside
    // 「2行目」 or 「3つ」.
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
      if (words[i] != u' ') continue;
      const char16_t before = words[i - 1], after = words[i + 1];
      // A space between a digit and a Latin letter, as in "300.0 MB", passes, as does one between
      // a Latin letter and Japanese. A digit with Japanese on the other side of the space fails,
      // in either order.
      const bool split = (IsAsciiDigit(before) && after > 0x7F) ||
                         (before > 0x7F && IsAsciiDigit(after));
      EXPECT_FALSE(split) << "a space at " << i << " in " << Utf8(words);
    }
  }
}

TEST(FailureWordingTest, OnOffFieldsAndFrameFieldsSayWhatBelongsThere) {
  for (const char* field : {"BlankOnStart", "StayOnTop", "CornerFocus"}) {
    NoteFileFailure failure = Problem(NoteFileProblem::kOutOfRange);
    failure.field = field;
    failure.line = 1;
    // Above 32767, the largest value a flag can hold. The message quotes what was found and
    // explains the choice of 0 or 1 without speaking of the 16-bit range.
    failure.found = u"40000";
    const std::u16string words = DescribeFailure(failure);
    EXPECT_TRUE(Contains(words, u"0（オフ）または1（オン）")) << Utf8(words);
    EXPECT_TRUE(Contains(words, u"1行目")) << Utf8(words);
    EXPECT_TRUE(Contains(words, u"「40000」")) << Utf8(words);
  }
  for (const char* field : {"Width", "Height", "Top", "Left"}) {
    // Left without a found value: the advice to enter a whole number, with an example, must not
    // depend on it. The four frame fields share the expected opening of that advice.
    NoteFileFailure failure = Problem(NoteFileProblem::kNotANumber);
    failure.field = field;
    failure.line = 2;
    const std::u16string words = DescribeFailure(failure);
    EXPECT_TRUE(Contains(words, u"整数（例：")) << Utf8(words);
  }
}

// What a start does with each answer of the claim: a note on the same file ends quietly, a
// folder held for another file ends with the reason and the holder, no claim at all goes on.
struct ClaimCase {
  const char* what;
  ClaimResult result;
  ClaimHolder holder;
  // Doubles as the switch between the two halves of the test: 0 or more is the status with which
  // the start must end, and a negative value stands for a note that opens.
  int quitStatus;  // -1: the note runs
  std::vector<std::u16string> said;     // in the one message, when there is one
  std::vector<std::u16string> notSaid;  // not in it
};

void PrintTo(const ClaimCase& c, std::ostream* out) { *out << c.what; }

class ClaimAnswerTest : public NoteWindowTest, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(ClaimAnswerTest, DecidesWhetherTheNoteRunsAndWhatItSays) {
  const ClaimCase& c = GetParam();
  const std::string bytes("12,0,0,0\r\n6810,4500,1455,2280\r\n\"mine\"\r\n");
  WriteFile(bytes);
  // Lies in the folder in all cases, but is checked just for a start that was turned away. A note
  // that may not run must not tidy up.
  const std::filesystem::path leftover = Dir() / ".vokil.dat.tmp-1234567890";
  WriteBytes(leftover, "");
  desktop_.claimResult = c.result;
  desktop_.claimHolder = c.holder;
  Form1& form = Start();

  EXPECT_EQ(desktop_.claims, std::vector<std::filesystem::path>{Path()});
  if (c.quitStatus >= 0) {
    EXPECT_EQ(desktop_.quitStatus, c.quitStatus);
    EXPECT_FALSE(desktop_.shown);
    EXPECT_TRUE(desktop_.text.empty());
    EXPECT_TRUE(desktop_.watched.empty());
    EXPECT_TRUE(std::filesystem::exists(leftover)) << "another note's save may be under way";
    // Closing a form whose start was refused succeeds and writes nothing, as the comparison of the
    // file's bytes further down confirms.
    EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  } else {
    EXPECT_FALSE(desktop_.quitStatus);
    EXPECT_TRUE(desktop_.shown);
    EXPECT_EQ(desktop_.text, u"mine");
    desktop_.text = u"mine, and more";
    EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  }
  EXPECT_EQ(FileBytes(), c.quitStatus >= 0
                             ? bytes
                             : std::string("12,0,0,0\r\n6810,4500,1455,2280\r\n"
                                           "\"mine, and more\"\r\n"));
  // A refusal with something to say produces exactly one message. A refusal because of the same
  // file, and the two cases that go on to run, produce none.
  EXPECT_EQ(desktop_.failures.size(), c.said.empty() ? 0u : 1u);
  const std::u16string message = desktop_.failures.empty() ? u"" : desktop_.failures[0];
  for (const std::u16string& part : c.said) {
    EXPECT_TRUE(Contains(message, part)) << Utf8(part) << " not in " << Utf8(message);
  }
  for (const std::u16string& part : c.notSaid) {
    EXPECT_FALSE(Contains(message, part)) << Utf8(part) << " in " << Utf8(message);
  }
  // Both the folder and the file this note wanted are named, so that the user can tell them from
  // the holder's file.
  if (!c.said.empty()) {
    EXPECT_TRUE(Contains(message, DisplayPath(Dir()))) << Utf8(message);
    EXPECT_TRUE(Contains(message, DisplayPath(Path()))) << Utf8(message);
  }
}

// "Unavailable" runs like "claimed": a system that cannot grant claims must not keep the user from
// the note. With an unknown holder, the message must leave out the words for file and process
// altogether, and not show them with nothing after them.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClaimAnswerTest,
    ::testing::Values(
        ClaimCase{"claimed", ClaimResult::Claimed, {}, -1, {}, {}},
        ClaimCase{"unavailable", ClaimResult::Unavailable, {}, -1, {}, {}},
        ClaimCase{"same file", ClaimResult::HeldForThisFile, {}, 0, {}, {}},
        ClaimCase{"folder, holder known",
                  ClaimResult::FolderHeldForAnotherFile,
                  {std::filesystem::path("/notes/other.dat"), 4321},
                  1,
                  {u"（ファイル：/notes/other.dat、プロセス ID：4321）", u"一つのフォルダー"},
                  {}},
        ClaimCase{"folder, holder unknown",
                  ClaimResult::FolderHeldForAnotherFile,
                  {},
                  1,
                  {u"起動中の別の付箋", u"一つのフォルダー"},
                  {u"プロセス", u"ファイル："}}),
    [](const ::testing::TestParamInfo<ClaimCase>& info) {
      std::string name = info.param.what;
      // Commas are replaced as well as blanks, so "folder, holder known" becomes
      // "folder__holder_known". std::isalnum is defined for values of unsigned char and EOF, which
      // holds for these ASCII names; a name with other characters would need a cast.
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
      return name;
    });

// The note's folder removed or replaced while it runs: the note writes nothing into the folder
// now at its path, says why, and keeps its text for the user to copy out.
class FolderReplacedTest : public NoteWindowTest {
 protected:
  // A folder inside the test's own, so that it can be renamed or removed while the fixture's
  // folder stays in place. Start uses the outer folder; these tests need StartInFolder.
  std::filesystem::path Folder() const { return Dir() / "notes"; }
  std::filesystem::path NotePath() const { return Folder() / "vokil.dat"; }

  Form1& StartInFolder() {
    form_ = std::make_unique<Form1>(desktop_, NotePath());
    desktop_.Run(*form_);
    return *form_;
  }

  // What a rebuild does: the folder goes (here aside, so that the system cannot give its number
  // to the new one) and a new one with a note of its own stands at the same path.
  void ReplaceFolder(const std::string& newBytes) {
    // Renaming keeps the old folder in existence, so its identity cannot be reused, and OldBytes
    // can still read the old note from its new place.
    std::filesystem::rename(Folder(), Dir() / "notes-old");
    ASSERT_TRUE(MakeFolder(Folder()));
    WriteBytes(NotePath(), newBytes);
  }
  std::string OldBytes() const { return ReadBytes(Dir() / "notes-old" / "vokil.dat"); }
};

TEST_F(FolderReplacedTest, NoSaveGoesIntoTheNewFolderAndTheCloseSaysWhy) {
  ASSERT_TRUE(MakeFolder(Folder()));
  const std::string oldBytes("12,0,0,0\r\n6810,4500,1455,2280\r\n\"old\"\r\n");
  WriteBytes(NotePath(), oldBytes);
  Form1& form = StartInFolder();
  const std::string newBytes("12,0,0,0\r\n6810,4500,1455,2280\r\n\"new note\"\r\n");
  ReplaceFolder(newBytes);

  desktop_.text = u"old, typed after";
  // The path now leads to a readable note, so going by the path alone would take "new note" in or
  // merge it. The note has to recognise that the folder itself is a different one.
  form.NoteFileChanged();  // the new folder's file is not this note's to take in or copy
  EXPECT_EQ(desktop_.text, u"old, typed after");
  form.Settled();
  EXPECT_EQ(desktop_.notice, std::u16string(kSaveFailingNotice));
  EXPECT_EQ(form.Unload(), CloseAnswer::KeepOpen);
  ASSERT_EQ(desktop_.saveFailures.size(), 1u);
  const std::u16string& message = desktop_.saveFailures[0];
  EXPECT_TRUE(Contains(message, DisplayPath(Folder()))) << Utf8(message);
  EXPECT_TRUE(Contains(message, u"削除されたか、別のフォルダーに置き換えられました"))
      << Utf8(message);
  EXPECT_TRUE(Contains(message, u"本文は保存されていません")) << Utf8(message);
  EXPECT_TRUE(Contains(message, u"コピー")) << Utf8(message);
  EXPECT_TRUE(Contains(message, u"起動し直して")) << Utf8(message);

  desktop_.answerAfterFailedSave = SaveFailureChoice::QuitWithoutSaving;
  // Quitting without saving is the one way to close here, as trying again cannot help. The calls
  // after it go through the remaining paths that write, to show that these refuse too.
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_EQ(desktop_.quitStatus, 1);
  form.EndSession();
  form.Abandoned();
  EXPECT_EQ(ReadBytes(NotePath()), newBytes);
  // Not just the new note's bytes are untouched: no temporary file and no copy has been put beside
  // it.
  EXPECT_EQ(Entries(Folder()), testing::Names{"vokil.dat"});
  EXPECT_EQ(OldBytes(), oldBytes);  // the old folder is not at the note's path any more
}

TEST_F(FolderReplacedTest, AFolderRemovedForGoodIsSaidToo) {
  ASSERT_TRUE(MakeFolder(Folder()));
  Form1& form = StartInFolder();
  std::filesystem::remove_all(Folder());
  desktop_.text = u"typed";
  EXPECT_EQ(form.Unload(), CloseAnswer::KeepOpen);
  ASSERT_EQ(desktop_.saveFailures.size(), 1u);
  EXPECT_TRUE(Contains(desktop_.saveFailures[0], u"削除されたか"))
      << Utf8(desktop_.saveFailures[0]);
  // A save must not create the missing folder again, even though the text is then lost unless the
  // user copies it out.
  EXPECT_FALSE(std::filesystem::exists(Folder()));
}

// A failure that no handler expects ends the note; the report says what failed and whether
// the note's last write, made just before, worked.
std::u16string FailUnexpectedly(FakeWindowServices& desktop, Form1& form) {
  desktop.cursorReadThrows = true;
  form.Timer();
  EXPECT_EQ(desktop.quitStatus, 1);
  // A function that returns a value cannot use the fatal ASSERT checks, so a wrong number of
  // reports is handed back as text. The caller's check for its sentence then fails and prints the
  // count, and the index below is not reached with an empty list.
  if (desktop.failures.size() != 1u) return u"(" + Number(desktop.failures.size()) + u" reports)";
  const std::u16string& message = desktop.failures[0];
  EXPECT_TRUE(message.starts_with(u"予期しないエラーが起きたため、付箋を終了します。"))
      << Utf8(message);
  EXPECT_TRUE(Contains(message, "the pointer could not be read")) << Utf8(message);
  return message;
}

TEST_F(NoteWindowTest, AnUnexpectedFailureSaysThatTheNoteWasSaved) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"old\"\r\n");
  Form1& form = Start();
  // The change has not been saved when the failure comes, so the last write has something to do,
  // and both the sentence and the file must show it.
  desktop_.text = u"old, typed";
  const std::u16string message = FailUnexpectedly(desktop_, form);
  EXPECT_TRUE(Contains(message, u"付箋の内容は、終了する前に保存しました。")) << Utf8(message);
  EXPECT_EQ(FileBytes(), "12,0,0,0\r\n6810,4500,1455,2280\r\n\"old, typed\"\r\n");
}

TEST_F(NoteWindowTest, AnUnexpectedFailureSaysThatNothingWasLeftToSave) {
  const std::string bytes("12,0,0,0\r\n6810,4500,1455,2280\r\n\"old\"\r\n");
  WriteFile(bytes);
  Form1& form = Start();
  const std::u16string message = FailUnexpectedly(desktop_, form);
  // Nothing was changed, so the report says that the note is already saved. Claiming a save just
  // made would be untrue, which is why the second check excludes that wording.
  EXPECT_TRUE(Contains(message, u"保存済み")) << Utf8(message);
  EXPECT_FALSE(Contains(message, u"保存しました")) << Utf8(message);
  EXPECT_EQ(FileBytes(), bytes);
}

TEST_F(NoteWindowTest, AnUnexpectedFailureSaysThatAnUnreadableEditWasLeftAlone) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"old\"\r\n");
  Form1& form = Start();
  const std::string bad("12,0,zero,0\r\n6810,4500,1455,2280\r\n\"half-way\"\r\n");
  WriteFile(bad);
  // Makes the note notice the bad edit. As its own text is unchanged, the last write is held back,
  // and the report must say so instead of speaking of a save.
  form.NoteFileChanged();
  const std::u16string message = FailUnexpectedly(desktop_, form);
  EXPECT_TRUE(Contains(message, u"上書きせずに")) << Utf8(message);
  EXPECT_FALSE(Contains(message, u"保存しました")) << Utf8(message);
  EXPECT_EQ(FileBytes(), bad);
}

// Once the note has written over an edit that did not read, that edit is no longer what the file
// holds: a failure after it does not say that the file was left alone.
TEST_F(NoteWindowTest, AnUnexpectedFailureAfterTheNoteWroteOverABadEditSaysNothingWasLeft) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"old\"\r\n");
  Form1& form = Start();
  WriteFile("12,0,zero,0\r\n6810,4500,1455,2280\r\n\"half-way\"\r\n");
  form.NoteFileChanged();
  desktop_.text = u"old, typed";
  // This write replaces the bad edit, and the note's memory of an unreadable file has to end with
  // it. The check that follows makes sure of the write before the failure is brought about.
  form.Settled();
  ASSERT_EQ(FileBytes(), "12,0,0,0\r\n6810,4500,1455,2280\r\n\"old, typed\"\r\n");
  const std::u16string message = FailUnexpectedly(desktop_, form);
  EXPECT_FALSE(Contains(message, u"上書きせずに")) << Utf8(message);
}

TEST_F(FolderReplacedTest, AnUnexpectedFailureSaysThatTheNoteCouldNotBeSaved) {
  ASSERT_TRUE(MakeFolder(Folder()));
  Form1& form = StartInFolder();
  // With the folder gone the last write fails. The report must admit it, must not claim a save as
  // well, and the attempt must not bring the folder back.
  std::filesystem::remove_all(Folder());
  desktop_.text = u"typed";
  const std::u16string message = FailUnexpectedly(desktop_, form);
  EXPECT_TRUE(Contains(message, u"付箋の内容を保存できませんでした。")) << Utf8(message);
  EXPECT_FALSE(Contains(message, u"保存しました")) << Utf8(message);
  EXPECT_FALSE(std::filesystem::exists(Folder()));
}

TEST_F(FolderReplacedTest, TheSameFolderKeepsSavingAsItsFilesAreReplaced) {
  ASSERT_TRUE(MakeFolder(Folder()));
  Form1& form = StartInFolder();
  // Two saves in a row, each replacing the file in an unchanged folder. The check for a replaced
  // folder has to look at the folder and not at the file, or the second save would be refused
  // because of the first.
  for (const char16_t* text : {u"one", u"two"}) {
    desktop_.text = text;
    form.Settled();
    EXPECT_EQ(desktop_.notice, u"");
  }
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_EQ(ReadBytes(NotePath()), "12,0,0,0\r\n6810,4500,1455,2280\r\n\"two\"\r\n");
}

}  // namespace
}  // namespace vokil
