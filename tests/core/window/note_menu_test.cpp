// The context menu's own entries and F5's time stamp: what they say, and what the window logic
// does when the user picks one.
#include "core/window/note_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/store/note_file.h"
#include "core/window/login_start.h"
#include "core/window/note_window.h"
#include "core/window/text_format.h"
#include "core/window/time_stamp.h"
#include "tests/core/store/store_test_support.h"
#include "tests/core/window/fake_window_services.h"

namespace vokil {
namespace {

bool Contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

struct StampCase {
  LocalTime time;
  const char16_t* text;
};

class TimeStampTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(TimeStampTest, WritesTheTimeAndDateAsNotepadDoes) {
  EXPECT_EQ(TimeStampText(GetParam().time), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, TimeStampTest,
    ::testing::Values(StampCase{{2026, 12, 20, 13, 45}, u"13:45 2026/12/20"},
                      // The hour has no leading zero; minutes, month and day always two digits.
                      StampCase{{2027, 1, 5, 9, 3}, u"9:03 2027/01/05"},
                      StampCase{{2026, 3, 9, 0, 0}, u"0:00 2026/03/09"},
                      StampCase{{1999, 10, 31, 23, 59}, u"23:59 1999/10/31"}));

TEST(NoteMenuTest, TheEntriesAreTheEarlierVersionsTheSettingsThenTheVersion) {
  ASSERT_EQ(kNoteMenuItems.size(), 3u);
  EXPECT_EQ(kNoteMenuItems[0].entry, NoteMenuEntry::History);
  EXPECT_EQ(kNoteMenuItems[0].label, u"以前の版(&H)…");
  EXPECT_EQ(kNoteMenuItems[1].entry, NoteMenuEntry::EditSettings);
  EXPECT_EQ(kNoteMenuItems[1].label, u"設定ファイルを開く(&S)…");
  EXPECT_EQ(kNoteMenuItems[2].entry, NoteMenuEntry::About);
  EXPECT_EQ(kNoteMenuItems[2].label, u"バージョン情報(&A)");
}

// The access key of a label: the letter after its one "&", in the "(&X)" a Japanese label
// ends with; 0 when it has none, or more than one.
char16_t AccessKey(std::u16string_view label) {
  const std::size_t at = label.find(u"(&");
  if (at == std::u16string_view::npos || label.find(u'&', at + 2) != std::u16string_view::npos ||
      at + 3 >= label.size() || label[at + 3] != u')') {
    return 0;
  }
  return label[at + 2];
}

TEST(NoteMenuTest, EveryOwnEntryHasItsOwnAccessKeyAndTheOneOpeningTheEditorEndsInDots) {
  std::vector<std::u16string_view> labels{kLoginStartLabel};
  for (const NoteMenuItem& item : kNoteMenuItems) labels.push_back(item.label);
  std::u16string keys;
  for (const std::u16string_view label : labels) {
    const char16_t key = AccessKey(label);
    EXPECT_TRUE(key >= u'A' && key <= u'Z') << ToUtf8(label);
    EXPECT_EQ(keys.find(key), std::u16string::npos) << ToUtf8(label);
    keys += key;
  }
  // The earlier versions open their dialog and the settings the text editor; the version's
  // message and the login start's mark are the note's own.
  EXPECT_TRUE(kNoteMenuItems[0].label.ends_with(u")…"));
  EXPECT_TRUE(kNoteMenuItems[1].label.ends_with(u")…"));
  EXPECT_FALSE(kNoteMenuItems[2].label.ends_with(u"…"));
  EXPECT_FALSE(kLoginStartLabel.ends_with(u"…"));
}

TEST(NoteMenuTest, TheVersionIsTheBuildsAndLooksLikeOne) {
  const std::u16string_view version = ProgramVersion();
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(std::count(version.begin(), version.end(), u'.'), 2) << ToUtf8(version);
  EXPECT_EQ(ToUtf8(version), VOKIL_TEST_VERSION);
}

TEST(NoteMenuTest, TheAboutTextSaysTheVersionThePlaceAndEveryFieldOfTheFirstRecord) {
  const std::filesystem::path file = std::filesystem::path("data") / "vokil" / "vokil.dat";
  const std::u16string text = AboutText(u"3.1.4", file);
  EXPECT_TRUE(Contains(text, u"3.1.4"));
  EXPECT_TRUE(Contains(text, DisplayPath(file)));
  // Each field of the first record, in the record's own order.
  std::size_t at = 0;
  for (const std::u16string_view field :
       {u"FontSize", u"BlankOnStart", u"StayOnTop", u"CornerFocus"}) {
    const std::size_t found = text.find(field, at);
    ASSERT_NE(found, std::u16string::npos) << ToUtf8(field);
    at = found;
  }
  EXPECT_TRUE(Contains(text, u"1行目"));
}

// Columns as a terminal or clang-format counts them: a wide character takes two.
std::size_t Columns(std::u16string_view line) {
  std::size_t columns = 0;
  for (const char16_t unit : line) columns += unit < 0x1100 ? 1 : 2;
  return columns;
}

TEST(NoteMenuTest, TheAboutTextIsInShortLinesBrokenByHandAndSaysFusen) {
  const std::filesystem::path file =
      std::filesystem::path("a folder with a long name, longer than any line of the box") /
      "vokil.dat";
  const std::u16string text = AboutText(u"10.20.30", file);
  const std::u16string shownFile = DisplayPath(file);
  std::size_t lines = 0;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(u'\n', start), text.size());
    const std::u16string_view line = std::u16string_view(text).substr(start, end - start);
    ++lines;
    start = end + 1;
    if (line == shownFile) continue;  // the path is as long as it is, on a line of its own
    EXPECT_LE(Columns(line), kAboutLineColumns) << ToUtf8(line);
    // No line starts with what Japanese keeps at the end of the line before.
    if (!line.empty()) {
      EXPECT_EQ(std::u16string_view(u"、。）」：・").find(line[0]), std::u16string_view::npos)
          << ToUtf8(line);
    }
  }
  EXPECT_GT(lines, 10u);
  EXPECT_TRUE(Contains(text, u"付箋の保存先：\n" + shownFile + u"\n"));
  EXPECT_FALSE(Contains(text, u"メモ"));
  EXPECT_EQ(kAboutTitle, u"ヴォキルのバージョン情報");
}

class NoteMenuChoiceTest : public testing::StoreDirTest {
 protected:
  Form1& Start() {
    form_ = std::make_unique<Form1>(desktop_, PathOf());
    desktop_.Run(*form_);
    return *form_;
  }

  FakeWindowServices desktop_;
  std::unique_ptr<Form1> form_;
};

TEST_F(NoteMenuChoiceTest, EditingTheSettingsWritesWhatIsTypedThenOpensTheFileItself) {
  WriteBytes(PathOf(), "12,0,0,0\r\n6810,4500,1455,2280\r\n\"old\"\r\n");
  Form1& form = Start();
  desktop_.text = u"typed just now";
  form.MenuChosen(NoteMenuEntry::EditSettings);
  ASSERT_EQ(desktop_.openedInEditor, std::vector<std::filesystem::path>{PathOf()});
  EXPECT_EQ(ReadBytes(PathOf()), "12,0,0,0\r\n6810,4500,1455,2280\r\n\"typed just now\"\r\n");
  EXPECT_TRUE(desktop_.notices.empty());
  EXPECT_TRUE(desktop_.information.empty());
}

TEST_F(NoteMenuChoiceTest, ANoteNeverSavedHasItsFileWrittenForTheEditor) {
  Form1& form = Start();
  ASSERT_FALSE(std::filesystem::exists(PathOf()));
  form.MenuChosen(NoteMenuEntry::EditSettings);
  EXPECT_EQ(desktop_.openedInEditor, std::vector<std::filesystem::path>{PathOf()});
  EXPECT_TRUE(ReadBytes(PathOf()).starts_with("12,0,0,0\r\n"));
}

#ifndef _WIN32
TEST_F(NoteMenuChoiceTest, ALinkedDataFileOpensAsTheFileTheNoteWrites) {
  ASSERT_TRUE(MakeFolder(PathOf("real")));
  WriteBytes(PathOf("real/vokil.dat"), "12,0,0,0\r\n6810,4500,1455,2280\r\n\"x\"\r\n");
  std::filesystem::create_symlink(PathOf("real/vokil.dat"), PathOf());
  Form1& form = Start();
  form.MenuChosen(NoteMenuEntry::EditSettings);
  ASSERT_EQ(desktop_.openedInEditor.size(), 1u);
  EXPECT_TRUE(std::filesystem::equivalent(desktop_.openedInEditor[0], PathOf("real/vokil.dat")));
  EXPECT_FALSE(std::filesystem::is_symlink(desktop_.openedInEditor[0]));
}
#endif

TEST_F(NoteMenuChoiceTest, WithoutAnEditorTheNoteSaysWhereTheFileIs) {
  Form1& form = Start();
  desktop_.editorStarts = false;
  form.MenuChosen(NoteMenuEntry::EditSettings);
  ASSERT_EQ(desktop_.notices.size(), 1u);
  EXPECT_EQ(desktop_.notices[0], EditorFailedText(PathOf()));
  EXPECT_TRUE(Contains(desktop_.notices[0], DisplayPath(PathOf())));
  EXPECT_TRUE(desktop_.failures.empty());
}

TEST_F(NoteMenuChoiceTest, TheVersionEntryShowsTheVersionAndTheFileInUse) {
  Form1& form = Start();
  form.MenuChosen(NoteMenuEntry::About);
  ASSERT_EQ(desktop_.about.size(), 1u);
  EXPECT_EQ(desktop_.about[0], AboutText(ProgramVersion(), PathOf()));
  EXPECT_TRUE(desktop_.openedInEditor.empty());
  EXPECT_FALSE(std::filesystem::exists(PathOf())) << "showing the version writes nothing";
}

}  // namespace
}  // namespace vokil
