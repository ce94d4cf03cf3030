// The note window's logic against the in-memory desktop, with real data files.
#include "core/window/note_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <ostream>
#include <string>

#include "core/store/note_file.h"
#include "tests/core/window/fake_window_services.h"
#include "core/window/failure_text.h"

namespace vokil {
namespace {

class NoteWindowTest : public ::testing::Test {
 protected:
  QString Path() const { return dir_.filePath(QStringLiteral("vokil.dat")); }

  void WriteFile(const QByteArray& bytes) {
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  QByteArray FileBytes() const {
    QFile file(Path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Creates the form and runs the start, as the program does.
  Form1& Start() {
    form_ = std::make_unique<Form1>(
        desktop_, [this] { return std::filesystem::path(QFile::encodeName(Path()).toStdString()); });
    desktop_.Run(*form_);
    return *form_;
  }

  QTemporaryDir dir_;
  FakeWindowServices desktop_;
  std::unique_ptr<Form1> form_;
};

TEST_F(NoteWindowTest, WithoutAFileTheDesignStaysAndTheFirstCloseWritesIt) {
  Form1& form = Start();

  EXPECT_EQ(desktop_.caption, QString::fromUtf16(u"簡易付箋紙システム 「ヴォキル」"));
  EXPECT_EQ(desktop_.fontName, QString::fromUtf16(u"ＭＳ Ｐゴシック"));
  EXPECT_EQ(desktop_.fontSize, 12.0);
  EXPECT_EQ(desktop_.timerInterval, 100);
  EXPECT_FALSE(desktop_.timerEnabled);
  EXPECT_TRUE(desktop_.windowPosCalls.empty());
  EXPECT_TRUE(desktop_.text.isEmpty());
  EXPECT_EQ(desktop_.log, QStringList{QStringLiteral("SetClientGeometry")});
  // The client area is 6780 x 4125 twips at 2295, 1755, and the text area fills it.
  EXPECT_EQ(desktop_.left, 2295 - 15);
  EXPECT_EQ(desktop_.top, 1755 - 300);
  EXPECT_EQ(desktop_.textWidth, 452);
  EXPECT_EQ(desktop_.textHeight, 275);
  EXPECT_EQ(form.BlankOnStart, 0);
  EXPECT_EQ(form.StayOnTop, 0);
  EXPECT_EQ(form.CornerFocus, 0);
  EXPECT_FALSE(QFile::exists(Path()));

  desktop_.text = QStringLiteral("first line\r\nsecond, line");
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_EQ(FileBytes(), QByteArray("12,0,0,0\r\n6810,4500,1455,2280\r\n"
                                    "\"first line\r\nsecond, line\"\r\n"));
}

TEST_F(NoteWindowTest, AFileRestoresFontGeometryAndTextInOrder) {
  WriteFile("11.25,0,0,0\r\n7000,5000,1500,-300\r\n\"note\r\ntext\"\r\n");
  Start();

  EXPECT_EQ(desktop_.fontSize, 11.25);
  EXPECT_EQ(desktop_.log,
            (QStringList{QStringLiteral("SetClientGeometry"), QStringLiteral("Width"),
                         QStringLiteral("Left"), QStringLiteral("Height"), QStringLiteral("Top")}));
  EXPECT_EQ(desktop_.width, 7000);
  EXPECT_EQ(desktop_.height, 5000);
  EXPECT_EQ(desktop_.top, 1500);
  EXPECT_EQ(desktop_.left, -300);
  EXPECT_EQ(desktop_.text, QStringLiteral("note\r\ntext"));
  EXPECT_EQ(desktop_.textWidth, 7000 / 15 - 2);
  EXPECT_EQ(desktop_.textHeight, 5000 / 15 - 25);
}

// The text goes between the store and the text area code unit for code unit: a note that starts
// with U+FEFF (a byte order mark typed or pasted into it) keeps it both ways, and a character
// outside the Basic Multilingual Plane stays one pair.
TEST_F(NoteWindowTest, TheTextReachesTheTextAreaAndTheFileUnchanged) {
  WriteFile("\xEF\xBB\xBF" "12,0,0,0\r\n6810,4500,1455,2280\r\n"
            "\"\xEF\xBB\xBFmemo \xF0\x9F\x98\x80\"\r\n");
  Form1& form = Start();
  EXPECT_EQ(desktop_.text, QStringView(u"\uFEFFmemo \U0001F600").toString());

  desktop_.text = QStringView(u"\uFEFFnew \U0001F600").toString();
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_EQ(FileBytes(), QByteArray("\xEF\xBB\xBF" "12,0,0,0\r\n6810,4500,1455,2280\r\n"
                                    "\"\xEF\xBB\xBFnew \xF0\x9F\x98\x80\"\r\n"));
}

struct FlagCase {
  std::int16_t value;
  bool on;
};
void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.value; }

class FlagTest : public NoteWindowTest, public ::testing::WithParamInterface<FlagCase> {
 protected:
  QByteArray FileWith(std::int16_t blank, std::int16_t top, std::int16_t corner) {
    return QByteArray::number(12) + ',' + QByteArray::number(blank) + ',' +
           QByteArray::number(top) + ',' + QByteArray::number(corner) +
           "\r\n6810,4500,1455,2280\r\n\"kept\"\r\n";
  }
};

TEST_P(FlagTest, BlankOnStartLeavesTheTextAreaEmptyOnlyWhenExactlyOne) {
  WriteFile(FileWith(GetParam().value, 0, 0));
  Form1& form = Start();
  EXPECT_EQ(desktop_.text.isEmpty(), GetParam().on);
  EXPECT_EQ(desktop_.width, 6810);  // the rest is restored all the same
  EXPECT_EQ(desktop_.fontSize, 12.0);
  // The flag goes back exactly as it was read, and so does the text of this run.
  desktop_.text = QStringLiteral("typed");
  form.Unload();
  EXPECT_TRUE(FileBytes().startsWith("12," + QByteArray::number(GetParam().value) + ",0,0\r\n"));
  EXPECT_TRUE(FileBytes().endsWith("\"typed\"\r\n"));
}

TEST_P(FlagTest, StayOnTopPlacesTheWindowTopmostWithoutActivatingIt) {
  WriteFile(FileWith(0, GetParam().value, 0));
  Form1& form = Start();
  if (GetParam().on) {
    const WindowPosCall expected{
        FakeWindowServices::kHandle, HWND_TOPMOST, 152, 97, 454, 300, 0x50};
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
  desktop_.Quit(0);
  form.Unload();
  EXPECT_TRUE(FileBytes().startsWith("12,0,0," + QByteArray::number(GetParam().value) + "\r\n"));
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

INSTANTIATE_TEST_SUITE_P(
    Table, RoundingTest,
    ::testing::Values(RoundingCase{2302.5f, 154},  // 153.5
                      RoundingCase{2287.5f, 152},  // 152.5
                      RoundingCase{2295, 153}, RoundingCase{2302, 153}, RoundingCase{2303, 154},
                      RoundingCase{7.5f, 0}, RoundingCase{22.5f, 2}, RoundingCase{0, 0},
                      RoundingCase{-2302.5f, -154}, RoundingCase{-2287.5f, -152},
                      RoundingCase{1e20f, INT32_MAX}, RoundingCase{-1e20f, INT32_MIN}));

TEST_F(NoteWindowTest, PlaceOnTopRoundsTheReportedFrame) {
  WriteFile("12,0,1,0\r\n6802.5,4492.5,1447.5,2302.5\r\n\"\"\r\n");
  Start();
  ASSERT_EQ(desktop_.windowPosCalls.size(), 1u);
  const WindowPosCall expected{FakeWindowServices::kHandle, HWND_TOPMOST, 154, 96, 454, 300, 0x50};
  EXPECT_EQ(desktop_.windowPosCalls[0], expected);
}

TEST_F(NoteWindowTest, AMinimizedWindowIsRestoredBeforeItsGeometryIsSaved) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"\"\r\n");
  Form1& form = Start();
  desktop_.state = WindowState::Minimized;
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_EQ(desktop_.state, WindowState::Normal);
  EXPECT_TRUE(FileBytes().startsWith("12,0,0,0\r\n6810,4500,1455,2280\r\n"));
}

TEST_F(NoteWindowTest, FitTextAreaIsSkippedWhileMinimizedAndRunsAgainOnRestore) {
  Form1& form = Start();
  desktop_.state = WindowState::Minimized;
  desktop_.width = 9000;
  form.Resize();
  EXPECT_EQ(desktop_.textWidth, 452);
  desktop_.state = WindowState::Normal;
  form.Resize();
  EXPECT_EQ(desktop_.textWidth, 600 - 2);
}

TEST_F(NoteWindowTest, ABadFileIsReportedAndTheWindowNeverAppears) {
  const QByteArray bad("12,0,0,0\r\nwide,4500,1455,2280\r\n\"kept\"\r\n");
  WriteFile(bad);
  Start();
  EXPECT_EQ(desktop_.quitStatus, 1);
  EXPECT_FALSE(desktop_.shown);
  ASSERT_EQ(desktop_.readFailures.size(), 1);
  // In the user's words: the file, the line, the field and what belongs there.
  const QString& message = desktop_.readFailures[0];
  for (const char16_t* part : {u"vokil.dat", u"2 行目", u"ウィンドウの幅（Width）", u"「wide」",
                               u"数字（twip 単位。例：6810）", u"手を付けていません"}) {
    EXPECT_TRUE(message.contains(QString::fromUtf16(part))) << message.toStdString();
  }
  EXPECT_EQ(FileBytes(), bad);
}

TEST_F(NoteWindowTest, ABadFileCanBeMovedAsideToStartAfresh) {
  const QByteArray bad("12,0,0,0\r\n6810,4500");
  WriteFile(bad);
  desktop_.answerAfterFailedRead = ReadFailureChoice::StartAfresh;
  Form1& form = Start();
  EXPECT_FALSE(desktop_.quitStatus);
  EXPECT_TRUE(desktop_.shown);
  EXPECT_EQ(desktop_.left, 2295 - 15);  // the design
  const QStringList aside =
      QDir(dir_.path()).entryList({QStringLiteral("vokil.dat.unreadable-*")}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  QFile moved(dir_.filePath(aside[0]));
  ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
  EXPECT_EQ(moved.readAll(), bad);
  ASSERT_EQ(desktop_.information.size(), 1);
  EXPECT_TRUE(desktop_.information[0].contains(aside[0])) << desktop_.information[0].toStdString();
  EXPECT_FALSE(QFile::exists(Path()));

  desktop_.text = QStringLiteral("afresh");
  form.Unload();
  EXPECT_TRUE(FileBytes().endsWith("\"afresh\"\r\n"));
}

struct SaveWordsCase {
  const char* name;
  NoteFileFailure failure;
  const char16_t* words;
};
void PrintTo(const SaveWordsCase& c, std::ostream* out) { *out << c.name; }

class FailureWordsTest : public ::testing::TestWithParam<SaveWordsCase> {};

TEST_P(FailureWordsTest, SaysWhatHappenedInJapanese) {
  const QString text = DescribeFailure(GetParam().failure);
  EXPECT_TRUE(text.contains(QString::fromUtf16(GetParam().words))) << text.toStdString();
}

NoteFileFailure System(int error) {
  NoteFileFailure failure;
  failure.systemError = error;
  return failure;
}
NoteFileFailure Problem(NoteFileProblem problem) {
  NoteFileFailure failure;
  failure.problem = problem;
  failure.size = std::int64_t{300} << 20;
  return failure;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureWordsTest,
    ::testing::Values(SaveWordsCase{"disk full", System(ENOSPC), u"ディスクに空きがありません"},
                      SaveWordsCase{"quota", System(EDQUOT), u"ディスクに空きがありません"},
                      SaveWordsCase{"permission", System(EACCES), u"権限がありません"},
                      SaveWordsCase{"read-only place", System(EROFS), u"読み取り専用の場所"},
                      SaveWordsCase{"too large to write", System(EFBIG), u"大きすぎて書き込めません"},
                      SaveWordsCase{"other", System(EXDEV), u"システムのエラーです（18："},
                      SaveWordsCase{"read-only file", Problem(NoteFileProblem::kReadOnly),
                                    u"書き込み禁止"},
                      SaveWordsCase{"not a file", Problem(NoteFileProblem::kNotRegularFile),
                                    u"ふつうのファイルではありません"},
                      SaveWordsCase{"too large to read", Problem(NoteFileProblem::kTooLarge),
                                    u"300.0 MB。読める大きさは 256.0 MB まで"}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::replace_if(name.begin(), name.end(), [](char c) { return c == ' ' || c == '-'; }, '_');
      return name;
    });

class FailedSaveTest : public NoteWindowTest {
 protected:
  // A directory in the file's place makes every save fail, whoever runs the test.
  void BlockTheFile() { ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("vokil.dat"))); }
};

TEST_F(FailedSaveTest, KeepingTheNoteOpenCancelsTheCloseAndTheNextCloseTriesAgain) {
  Form1& form = Start();
  BlockTheFile();
  desktop_.text = QStringLiteral("precious");
  EXPECT_EQ(form.Unload(), CloseAnswer::KeepOpen);
  EXPECT_FALSE(desktop_.quitStatus);
  ASSERT_EQ(desktop_.saveFailures.size(), 1);
  EXPECT_TRUE(desktop_.saveFailures[0].contains(QStringLiteral("vokil.dat")));
  EXPECT_EQ(desktop_.text, QStringLiteral("precious"));

  ASSERT_TRUE(QDir(dir_.path()).rmdir(QStringLiteral("vokil.dat")));
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_TRUE(FileBytes().endsWith("\"precious\"\r\n"));
}

TEST_F(FailedSaveTest, QuittingWithoutSavingEndsWithAFailureStatus) {
  Form1& form = Start();
  BlockTheFile();
  desktop_.answerAfterFailedSave = SaveFailureChoice::QuitWithoutSaving;
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_EQ(desktop_.quitStatus, 1);
}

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

INSTANTIATE_TEST_SUITE_P(Points, CornerTest,
                         ::testing::Values(CornerCase{0, 0, 2}, CornerCase{0, 1, 0},
                                           CornerCase{1, 0, 0}, CornerCase{-1, 0, 0},
                                           CornerCase{0, -1, 0}, CornerCase{500, 400, 0}));

TEST_F(NoteWindowTest, AnotherNoteOnTheSameFileEndsThisOneWithoutTouchingTheFile) {
  const QByteArray bytes("12,0,0,0\r\n6810,4500,1455,2280\r\n\"other\"\r\n");
  WriteFile(bytes);
  desktop_.anotherNoteOpen = true;
  Start();
  EXPECT_EQ(desktop_.claims,
            std::vector<std::filesystem::path>{QFile::encodeName(Path()).toStdString()});
  EXPECT_EQ(desktop_.quitStatus, 0);
  EXPECT_FALSE(desktop_.shown);
  EXPECT_TRUE(desktop_.text.isEmpty());
  EXPECT_EQ(FileBytes(), bytes);
}

TEST_F(NoteWindowTest, EndOfSessionSavesAsACloseDoesAndEndsWell) {
  Form1& form = Start();
  desktop_.text = QStringLiteral("typed before logout");
  desktop_.state = WindowState::Minimized;
  form.EndSession();
  EXPECT_EQ(desktop_.quitStatus, 0);
  EXPECT_EQ(FileBytes(), QByteArray("12,0,0,0\r\n6810,4500,1455,2280\r\n"
                                    "\"typed before logout\"\r\n"));
}

TEST_F(NoteWindowTest, AFailedSaveAtEndOfSessionEndsWithAFailureStatusAndNoDialog) {
  Form1& form = Start();
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("vokil.dat")));
  form.EndSession();
  EXPECT_EQ(desktop_.quitStatus, 1);
  EXPECT_TRUE(desktop_.saveFailures.isEmpty());
  EXPECT_TRUE(desktop_.failures.isEmpty());
}

TEST_F(NoteWindowTest, AutosaveWritesOnlyChangesAndLeavesTheWindowAsItIs) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"\"\r\n");
  Form1& form = Start();
  EXPECT_EQ(desktop_.settleDelay, 2000);
  EXPECT_EQ(desktop_.longestSettleDelay, 10000);
  desktop_.text = QStringLiteral("draft");
  desktop_.width = 9000;
  desktop_.state = WindowState::Maximized;
  form.Settled();
  EXPECT_EQ(desktop_.state, WindowState::Maximized);
  EXPECT_EQ(FileBytes(), QByteArray("12,0,0,0\r\n9000,4500,1455,2280\r\n\"draft\"\r\n"));

  // Nothing changed since: the file is not written again, even when something else replaced it.
  WriteFile("sentinel");
  form.Settled();
  EXPECT_EQ(FileBytes(), QByteArray("sentinel"));
}

TEST_F(NoteWindowTest, AnUntouchedNoteIsNotWrittenBeforeTheClose) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"kept\"\r\n");
  Form1& form = Start();
  WriteFile("sentinel");
  form.Settled();
  EXPECT_EQ(FileBytes(), QByteArray("sentinel"));
}

TEST_F(NoteWindowTest, AFailedAutosaveKeepsTheNoteOpenAndTheNextChangeTriesAgain) {
  Form1& form = Start();
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("vokil.dat")));
  desktop_.text = QStringLiteral("draft");
  form.Settled();
  EXPECT_FALSE(desktop_.quitStatus);
  EXPECT_TRUE(desktop_.failures.isEmpty());
  EXPECT_TRUE(desktop_.saveFailures.isEmpty());

  ASSERT_TRUE(QDir(dir_.path()).rmdir(QStringLiteral("vokil.dat")));
  desktop_.text = QStringLiteral("draft 2");
  form.Settled();
  EXPECT_TRUE(FileBytes().endsWith("\"draft 2\"\r\n"));
}

struct FontCase {
  const char* stored;
  double shown;
};
void PrintTo(const FontCase& c, std::ostream* out) { *out << c.stored; }

class FontSizeTest : public NoteWindowTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(FontSizeTest, ASizeTheTextAreaCannotTakeShowsAndSavesTheDesignSize) {
  WriteFile(QByteArray(GetParam().stored) + ",0,0,0\r\n6810,4500,1455,2280\r\n\"\"\r\n");
  Form1& form = Start();
  EXPECT_EQ(desktop_.fontSize, GetParam().shown);
  form.Unload();
  EXPECT_TRUE(FileBytes().startsWith(QByteArray::number(GetParam().shown) + ",0,0,0\r\n"));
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
  const ScreenArea placed = KeepOnScreen(GetParam().frame, screens);
  const ScreenArea& want = GetParam().placed;
  EXPECT_EQ(placed.left, want.left);
  EXPECT_EQ(placed.top, want.top);
  EXPECT_EQ(placed.width, want.width);
  EXPECT_EQ(placed.height, want.height);
}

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
        PlacementCase{"too little of the top edge on one screen", {1240, 300, 454, 300}, {1240, 300, 454, 300}},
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
  WriteFile("12,0,0,0\r\n6810,4500,1500,30000\r\n\"\"\r\n");
  Start();
  EXPECT_EQ(desktop_.left, (1280 - 454) * 15);
  EXPECT_EQ(desktop_.top, 1500);
  EXPECT_EQ(desktop_.width, 6810);
}

TEST_F(NoteWindowTest, AHugeSavedFrameOpensAtTheScreensSizeWithItsTitleBarOnScreen) {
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
  QByteArray file;
  void (*then)(Form1&, FakeWindowServices&);
};
void PrintTo(const AfterFailedReadCase& c, std::ostream* out) { *out << c.name; }

class AfterFailedReadTest : public NoteWindowTest,
                            public ::testing::WithParamInterface<AfterFailedReadCase> {};

TEST_P(AfterFailedReadTest, NothingWritesTheUnreadFile) {
  WriteFile(GetParam().file);
  Form1& form = Start();
  ASSERT_EQ(desktop_.quitStatus, 1);
  desktop_.quitStatus.reset();
  desktop_.text = QStringLiteral("typed into nothing");
  GetParam().then(form, desktop_);
  EXPECT_EQ(FileBytes(), GetParam().file);
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"vokil.dat"});
}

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
  desktop_.text = QStringLiteral("last words");
  desktop_.state = WindowState::Maximized;
  form.Abandoned();
  EXPECT_EQ(desktop_.state, WindowState::Maximized);
  EXPECT_FALSE(desktop_.quitStatus);
  EXPECT_EQ(FileBytes(), QByteArray("12,0,0,0\r\n6810,4500,1455,2280\r\n\"last words\"\r\n"));

  // A failure then shows nothing: no dialog, and no notice in the title.
  ASSERT_TRUE(QFile::remove(Path()));
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("vokil.dat")));
  desktop_.text = QStringLiteral("more");
  form.Abandoned();
  EXPECT_TRUE(desktop_.failures.isEmpty());
  EXPECT_TRUE(desktop_.saveFailures.isEmpty());
  EXPECT_EQ(desktop_.notice, QString());
}

TEST_F(NoteWindowTest, WhileSavesFailTheCaptionSaysSoUntilASaveWorks) {
  const QString failing = QString::fromUtf16(kSaveFailingNotice);
  Form1& form = Start();
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("vokil.dat")));
  desktop_.text = QStringLiteral("draft");
  form.Settled();
  EXPECT_EQ(desktop_.notice, failing);
  EXPECT_EQ(form.Unload(), CloseAnswer::KeepOpen);  // the close's dialog comes as before
  EXPECT_EQ(desktop_.saveFailures.size(), 1);
  EXPECT_EQ(desktop_.notice, failing);

  ASSERT_TRUE(QDir(dir_.path()).rmdir(QStringLiteral("vokil.dat")));
  desktop_.text = QStringLiteral("draft 2");
  form.Settled();
  EXPECT_EQ(desktop_.notice, QString());
  EXPECT_TRUE(FileBytes().endsWith("\"draft 2\"\r\n"));
}

TEST_F(NoteWindowTest, AFileKeptInUtf8IsSavedInUtf8) {
  // Code page 932 could hold this text; the file's own encoding wins.
  WriteFile("\xEF\xBB\xBF" "12,0,0,0\r\n6810,4500,1455,2280\r\n\"\xE3\x83\xA1\xE3\x83\xA2\"\r\n");
  Form1& form = Start();
  EXPECT_EQ(desktop_.text, QString::fromUtf16(u"メモ"));
  desktop_.text += u'!';
  form.Unload();
  EXPECT_EQ(FileBytes(), QByteArray("\xEF\xBB\xBF" "12,0,0,0\r\n6810,4500,1455,2280\r\n"
                                    "\"\xE3\x83\xA1\xE3\x83\xA2!\"\r\n"));
}

TEST_F(NoteWindowTest, TheBytesOfAFileThatDoesNotDecodeAreKeptBeforeTheFirstSave) {
  // 0x81 0x20 is a lead byte without its trail byte: not code page 932, and not UTF-8 either.
  const QByteArray original("12,0,0,0\r\n6810,4500,1455,2280\r\n\"ab\x81 cd\"\r\n");
  WriteFile(original);
  Form1& form = Start();
  desktop_.text += u'!';
  form.Settled();
  form.Unload();
  QStringList kept = QDir(dir_.path()).entryList({QStringLiteral("vokil.dat?*")}, QDir::Files);
  ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
  QFile copy(dir_.filePath(kept[0]));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), original);  // made once, before the first save
  EXPECT_NE(FileBytes(), original);
}

TEST_F(NoteWindowTest, OnlyTheNoteThatHoldsTheFileClearsAwayAKilledSavesTemporaryFile) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"\"\r\n");
  const QString leftover = dir_.filePath(QStringLiteral(".vokil.dat.tmp-1234567890"));
  QFile(leftover).open(QIODevice::WriteOnly);
  desktop_.anotherNoteOpen = true;
  Start();
  EXPECT_TRUE(QFile::exists(leftover));

  desktop_.anotherNoteOpen = false;
  desktop_.quitStatus.reset();
  Start();
  EXPECT_FALSE(QFile::exists(leftover));
  EXPECT_TRUE(QFile::exists(Path()));
}

class LiveEditTest : public NoteWindowTest {
 protected:
  // Someone else writes the data file while the note runs, and the desktop reports it.
  void EditFile(Form1& form, const QByteArray& bytes) {
    WriteFile(bytes);
    form.NoteFileChanged();
  }
  QStringList Copies() const {
    return QDir(dir_.path()).entryList({QStringLiteral("vokil.dat?*")}, QDir::Files);
  }
};

TEST_F(LiveEditTest, AnUnchangedNoteTakesTheEditedFileWhole) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"old\"\r\n");
  Form1& form = Start();
  EXPECT_EQ(desktop_.watched.size(), 1u);
  EditFile(form, "14,0,1,1\r\n7500,5250,1500,3000\r\n\"new\"\r\n");
  EXPECT_EQ(desktop_.fontSize, 14.0);
  EXPECT_EQ(desktop_.text, QStringLiteral("new"));
  EXPECT_EQ(desktop_.width, 7500);
  EXPECT_EQ(desktop_.left, 3000);
  EXPECT_TRUE(desktop_.timerEnabled);
  ASSERT_EQ(desktop_.windowPosCalls.size(), 1u);
  EXPECT_EQ(desktop_.windowPosCalls[0].insertAfter, HWND_TOPMOST);
  EXPECT_TRUE(desktop_.failures.isEmpty());

  // Taken in, the file counts as written: nothing to autosave.
  WriteFile("sentinel");
  form.Settled();
  EXPECT_EQ(FileBytes(), QByteArray("sentinel"));

  // And the options go off again.
  EditFile(form, "14,0,0,0\r\n7500,5250,1500,3000\r\n\"new\"\r\n");
  EXPECT_FALSE(desktop_.timerEnabled);
  ASSERT_EQ(desktop_.windowPosCalls.size(), 2u);
  EXPECT_EQ(desktop_.windowPosCalls[1].insertAfter, HWND_NOTOPMOST);
  EXPECT_EQ(desktop_.windowPosCalls[1].flags, SWP_NOACTIVATE);
}

TEST_F(LiveEditTest, TheNotesOwnSaveIsNotTakenForAnEdit) {
  Form1& form = Start();
  desktop_.text = QStringLiteral("typed");
  form.Settled();
  desktop_.text = QStringLiteral("typed on");
  form.NoteFileChanged();  // the folder changed with the save
  EXPECT_EQ(desktop_.text, QStringLiteral("typed on"));
  EXPECT_TRUE(Copies().isEmpty());
}

TEST_F(LiveEditTest, WithChangesOfItsOwnTheNoteTakesTheOptionsAndKeepsTheOtherTextAside) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"old\"\r\n");
  Form1& form = Start();
  desktop_.text = QStringLiteral("mine");
  const QByteArray edited("16,1,0,1\r\n7500,5250,1500,3000\r\n\"theirs\"\r\n");
  EditFile(form, edited);
  EXPECT_EQ(desktop_.fontSize, 16.0);
  EXPECT_TRUE(desktop_.timerEnabled);
  EXPECT_EQ(desktop_.text, QStringLiteral("mine"));
  EXPECT_EQ(desktop_.width, 6810);
  const QStringList copies = Copies();
  ASSERT_EQ(copies.size(), 1) << copies.join(u' ').toStdString();
  QFile copy(dir_.filePath(copies[0]));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), edited);

  form.Settled();
  EXPECT_EQ(FileBytes(), QByteArray("16,1,0,1\r\n6810,4500,1455,2280\r\n\"mine\"\r\n"));
}

TEST_F(LiveEditTest, AnEditThatDoesNotReadIsShownAndNotWrittenOverUntilTheNoteChanges) {
  WriteFile("12,0,0,0\r\n6810,4500,1455,2280\r\n\"old\"\r\n");
  Form1& form = Start();
  const QByteArray bad("12,0,zero,0\r\n6810,4500,1455,2280\r\n\"half-way\"\r\n");
  EditFile(form, bad);
  EXPECT_FALSE(desktop_.quitStatus);
  EXPECT_TRUE(desktop_.failures.isEmpty());
  // Which line and field, in the notice: no dialog takes the keyboard.
  EXPECT_TRUE(desktop_.notice.startsWith(QString::fromUtf16(kFileUnreadableNotice)));
  EXPECT_TRUE(desktop_.notice.contains(QStringLiteral("1 行目")));
  EXPECT_TRUE(desktop_.notice.contains(QStringLiteral("StayOnTop")));
  EXPECT_EQ(desktop_.text, QStringLiteral("old"));
  form.Settled();
  EXPECT_EQ(form.Unload(), CloseAnswer::Close);
  EXPECT_EQ(FileBytes(), bad);

  desktop_.text = QStringLiteral("old, and more");
  form.Settled();
  EXPECT_TRUE(FileBytes().endsWith("\"old, and more\"\r\n"));
  EXPECT_EQ(desktop_.notice, QString());
}

}  // namespace
}  // namespace vokil
