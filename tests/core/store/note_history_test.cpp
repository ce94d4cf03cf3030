// The history's files: their names, which no other file's name is taken for; a version written
// whole or not at all, never over another file; the listing; this machine's name.
#include "core/store/note_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "core/store/note_file.h"
#include "tests/core/store/store_test_support.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vokil {
namespace {

using testing::Names;
using testing::StoreDirTest;
using testing::Utf8;

TextPieces Pieces(std::vector<std::u16string> pieces) {
  return [pieces = std::move(pieces)](const std::function<void(std::u16string_view)>& take) {
    for (const std::u16string& piece : pieces) take(piece);
  };
}

struct NameCase {
  const char* name;
  bool parses;
  HistoryName expected;
};

class HistoryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(HistoryNameTest, ParsesOnlyTheHistorysOwnNamesAndGivesThemBack) {
  const NameCase& c = GetParam();
  const std::optional<HistoryName> parsed = ParseHistoryFileName(c.name);
  ASSERT_EQ(parsed.has_value(), c.parses) << c.name;
  if (!parsed) return;
  EXPECT_EQ(*parsed, c.expected);
  EXPECT_EQ(Utf8(HistoryFileName(*parsed)), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, HistoryNameTest,
    ::testing::Values(
        NameCase{"20270103-145207_myhost-3fa2c1_editing.txt",
                 true,
                 {{2027, 1, 3, 14, 52, 7}, "myhost-3fa2c1", "editing", false, 1}},
        NameCase{"20270103-145207-2_debian-00ff00_start.txt",
                 true,
                 {{2027, 1, 3, 14, 52, 7}, "debian-00ff00", "start", false, 2}},
        NameCase{"19991231-235959_PC1_edited.dat",
                 true,
                 {{1999, 12, 31, 23, 59, 59}, "PC1", "edited", true, 1}},
        // A sync tool's conflict copy of a history file, the data file, its conflict copies,
        // a save's temporary file and names a person gave are none of the history's.
        NameCase{"20270103-145207_myhost_editing.sync-conflict-20270104-101010-ABC.txt", false, {}},
        NameCase{"vokil.dat", false, {}},
        NameCase{"vokil.sync-conflict-20240601-101500-ABCDEFG.dat", false, {}},
        NameCase{".20270103-145207_myhost_editing.txt.tmp-123", false, {}},
        NameCase{"20270103-145207_myhost_editing.txt.bak", false, {}},
        NameCase{"20270103-145207_my_host_editing.txt", false, {}},
        NameCase{"20270103-145207_myhost_Editing.txt", false, {}},
        NameCase{"20270103-145207__editing.txt", false, {}},
        NameCase{"20271303-145207_myhost_editing.txt", false, {}},
        NameCase{"20270103-245207_myhost_editing.txt", false, {}},
        NameCase{"20270103-145207-1_myhost_editing.txt", false, {}},
        NameCase{"20270103145207_myhost_editing.txt", false, {}},
        NameCase{"20270103-145207_myhost_editing", false, {}}));

TEST(MachineNameTest, KeepsLettersAndDigitsAndNeverComesOutEmpty) {
  EXPECT_EQ(MachineName("debian"), "debian");
  EXPECT_EQ(MachineName("my_host.example.org"), "my-host-example-org");
  EXPECT_EQ(MachineName("__a__"), "a");
  EXPECT_EQ(MachineName("\xE3\x83\x9E\xE3\x82\xB7\xE3\x83\xB3"), "note");  // マシン
  EXPECT_EQ(MachineName(""), "note");
  EXPECT_EQ(MachineName(std::string(100, 'x')).size(), 24u);
  // Every name it gives is one the history's names take.
  for (const char* host : {"my_host.example.org", "", "a b c", "x--y"}) {
    const HistoryName name{{2027, 1, 3, 1, 2, 3}, MachineName(host), "start", false, 1};
    EXPECT_TRUE(ParseHistoryFileName(HistoryFileName(name))) << host;
  }
}

TEST(LocalTimeTest, SecondsCountDaysAcrossMonthsYearsAndLeapDays) {
  EXPECT_EQ(SecondsOf({1970, 1, 1, 0, 0, 0}), 0);
  EXPECT_EQ(SecondsOf({1970, 1, 2, 0, 0, 1}), 86401);
  EXPECT_EQ(SecondsOf({2024, 3, 1, 0, 0, 0}) - SecondsOf({2024, 2, 28, 0, 0, 0}), 2 * 86400);
  EXPECT_EQ(SecondsOf({2027, 1, 1, 0, 0, 0}) - SecondsOf({2026, 12, 31, 23, 59, 59}), 1);
  const CivilTime now = LocalTimeNow();
  EXPECT_GE(now.year, 2020);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
}

class HistoryFilesTest : public StoreDirTest {
 protected:
  void SetUp() override {
    StoreDirTest::SetUp();
    WriteBytes(PathOf(), "12,0,0,0\r\n1,2,3,4\r\n\"note\"\r\n");
  }
  std::filesystem::path Folder() const { return PathOf(kHistoryFolderName); }
  static HistoryName Name(const char* kind, int second = 0) {
    return {{2027, 1, 3, 14, 52, second}, "here-123456", kind, false, 1};
  }
};

// A version is plain text in UTF-8 after its mark, CR LF as the note has them, a character
// whose halves came in two pieces whole; read back, it is the text.
TEST_F(HistoryFilesTest, AVersionIsTheTextInUtf8WithItsMarkAndReadsBack) {
  const std::u16string emoji = u"\U0001F600";
  const std::filesystem::path path =
      WriteVersion(PathOf(), Name("editing"),
                   Pieces({u"一行目\r\n", u"two " + emoji.substr(0, 1), emoji.substr(1)}));
  EXPECT_EQ(path, Folder() / "20270103-145200_here-123456_editing.txt");
  EXPECT_EQ(ReadBytes(path),
            "\xEF\xBB\xBF\xE4\xB8\x80\xE8\xA1\x8C\xE7\x9B\xAE\r\ntwo \xF0\x9F\x98\x80");
  const std::vector<HistoryFile> files = ListHistory(Folder());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ReadHistoryText(files[0]), u"一行目\r\ntwo " + emoji);
  EXPECT_EQ(files[0].size, std::int64_t(ReadBytes(path).size()));
}

// Two versions of one second, machine and kind get names of their own: nothing is replaced.
TEST_F(HistoryFilesTest, ASecondVersionOfTheSameSecondTakesTheNextNumber) {
  const std::filesystem::path first = WriteVersion(PathOf(), Name("replaced"), Pieces({u"one"}));
  const std::filesystem::path second = WriteVersion(PathOf(), Name("replaced"), Pieces({u"two"}));
  EXPECT_NE(first, second);
  EXPECT_EQ(Utf8(second.filename()), "20270103-145200-2_here-123456_replaced.txt");
  EXPECT_EQ(ReadBytes(first), "\xEF\xBB\xBFone");
  EXPECT_EQ(ReadBytes(second), "\xEF\xBB\xBFtwo");
}

// Files of one second list in the order they were made, whatever their kinds' names.
TEST_F(HistoryFilesTest, FilesOfOneSecondListInTheOrderTheyWereMade) {
  static_cast<void>(WriteVersion(PathOf(), Name("start"), Pieces({u"first"})));
  static_cast<void>(WriteVersion(PathOf(), Name("replaced"), Pieces({u"second"})));
  static_cast<void>(WriteVersion(PathOf(), Name("editing"), Pieces({u"third"})));
  std::vector<std::u16string> texts;
  for (const HistoryFile& file : ListHistory(Folder())) texts.push_back(ReadHistoryText(file));
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"first", u"second", u"third"}));
}

// The listing: the history's files oldest first, whatever else lies in the folder left out.
TEST_F(HistoryFilesTest, TheListingHoldsTheHistorysFilesOldestFirstAndNothingElse) {
  static_cast<void>(WriteVersion(PathOf(), Name("start", 9), Pieces({u"c"})));
  static_cast<void>(WriteVersion(PathOf(), Name("start", 1), Pieces({u"a"})));
  static_cast<void>(WriteVersion(PathOf(), Name("start", 1), Pieces({u"b"})));
  WriteBytes(Folder() / "notes.txt", "a person's file");
  WriteBytes(Folder() / "20270103-145201_here-123456_start.sync-conflict-x.txt", "theirs");
  ASSERT_TRUE(MakeFolder(Folder() / "20270103-145202_here-123456_start.txt"));
  std::vector<std::u16string> texts;
  for (const HistoryFile& file : ListHistory(Folder())) texts.push_back(ReadHistoryText(file));
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_TRUE(ListHistory(PathOf("nowhere")).empty());
}

// A copy kept beside the data file moves into the history under the history's name.
TEST_F(HistoryFilesTest, ACopyMovesIntoTheHistoryWithoutReplacingAFile) {
  WriteBytes(PathOf("vokil.dat.edited-20270103-145200"), "their bytes");
  HistoryName name = Name("edited");
  name.dataFile = true;
  const std::filesystem::path moved =
      MoveIntoHistory(PathOf("vokil.dat.edited-20270103-145200"), PathOf(), name);
  EXPECT_EQ(moved, Folder() / "20270103-145200_here-123456_edited.dat");
  EXPECT_EQ(ReadBytes(moved), "their bytes");
  WriteBytes(PathOf("vokil.dat.edited-20270103-145200"), "more bytes");
  const std::filesystem::path again =
      MoveIntoHistory(PathOf("vokil.dat.edited-20270103-145200"), PathOf(), name);
  EXPECT_EQ(Utf8(again.filename()), "20270103-145200-2_here-123456_edited.dat");
  EXPECT_EQ(ReadBytes(moved), "their bytes");
  EXPECT_EQ(Entries(), (Names{kHistoryFolderName, "vokil.dat"}));
}

#ifndef _WIN32
// A folder that takes no new folder: the version fails, naming the folder, and leaves nothing.
TEST_F(HistoryFilesTest, AFolderThatTakesNoFilesFailsTheVersionNamingIt) {
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(Dir().c_str(), 65534, 65534), 0);
  }
  const int code = testing::ExitCodeInChild([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
    if (::chmod(Dir().c_str(), 0555) != 0) return 3;
    try {
      static_cast<void>(WriteVersion(PathOf(), Name("start"), Pieces({u"x"})));
      return 4;
    } catch (const NoteFileError& failure) {
      if (failure.failure().problem != NoteFileProblem::kFolderNotWritable) return 5;
      if (failure.failure().path != Folder()) return 6;
    }
    return 0;
  });
  ::chmod(Dir().c_str(), 0755);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Entries(), (Names{"vokil.dat"}));
}

// A disk that takes no more (the size limit stands in for it): the version fails and leaves
// neither a part of itself nor a temporary file.
TEST_F(HistoryFilesTest, AFullDiskFailsTheVersionAndLeavesNothingHalfWritten) {
  const int code = testing::ExitCodeInChild([&] {
    const rlimit limit{65536, 65536};
    if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return 2;
    }
    try {
      static_cast<void>(
          WriteVersion(PathOf(), Name("start"), Pieces({std::u16string(100000, u'x')})));
      return 3;
    } catch (const NoteFileError&) {
    }
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Entries(Folder()), Names{});
}
#endif

// Leftovers of this machine's version writes go; another machine's, and a person's files, stay.
TEST_F(HistoryFilesTest, OnlyThisMachinesLeftoverWritesGo) {
  ASSERT_TRUE(MakeFolder(Folder()));
  const Names mine = {".20270103-145200_here-123456_editing.txt.tmp-42"};
  const Names others = {".20270103-145200_there-654321_editing.txt.tmp-42",
                        ".20270103-145200_here-123456_editing.txt.tmp-4x", ".notes.txt.tmp-1",
                        "20270103-145200_here-123456_editing.txt"};
  for (const std::string& name : mine) WriteBytes(Folder() / name, "half");
  for (const std::string& name : others) WriteBytes(Folder() / name, "whole");
  RemoveLeftoverVersionWrites(Folder(), "here-123456");
  Names expected = others;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(Folder()), expected);
}

// This machine's name stays the same from run to run, and another user's state (another
// machine) gets another, both with the host's name in front.
TEST_F(HistoryFilesTest, ThisMachinesNameIsMadeOnceAndKept) {
  const std::string first = ThisMachine(PathOf("state"));
  EXPECT_EQ(ThisMachine(PathOf("state")), first);
  const std::string other = ThisMachine(PathOf("other-state"));
  EXPECT_NE(other, first);
  EXPECT_EQ(first.substr(0, first.rfind('-')), other.substr(0, other.rfind('-')));
  EXPECT_TRUE(ParseHistoryFileName(HistoryFileName({{2027, 1, 1, 0, 0, 0}, first, "start"})));
}

}  // namespace
}  // namespace vokil
