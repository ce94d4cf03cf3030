// Where the data file lives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/store/note_file.h"
#include "core/store/note_place.h"
#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

using testing::PathFromUtf8;
using testing::Utf8;

// Both strings go through PathFromUtf8, because a path built straight from a char string on
// Windows is read in the system's code page, which would garble names such as 田中.
struct JoinCase {
  const char* directory;  // UTF-8
  const char* path;
};

class JoinNoteFilePathTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinNoteFilePathTest, AddsOneSeparatorOfTheDirectorysKind) {
  // Compared as native strings: path's own == goes element by element, so a doubled separator, or
  // on Windows one of the wrong kind, would pass.
  EXPECT_EQ(JoinNoteFilePath(PathFromUtf8(GetParam().directory)).native(),
            PathFromUtf8(GetParam().path).native());
}

// "C:\" and "/" already end in a separator and get no second one; "/opt/a\b" holds both kinds and
// takes "/"; an empty directory gives the bare name, not "/vokil.dat" in the root.
INSTANTIATE_TEST_SUITE_P(
    Directories, JoinNoteFilePathTest,
    ::testing::Values(JoinCase{"C:\\", "C:\\vokil.dat"},
                      JoinCase{"C:\\Notes", "C:\\Notes\\vokil.dat"},
                      JoinCase{"\\\\server\\share", "\\\\server\\share\\vokil.dat"},
                      JoinCase{"/", "/vokil.dat"}, JoinCase{"/opt/vokil", "/opt/vokil/vokil.dat"},
                      JoinCase{"/opt/vokil/", "/opt/vokil/vokil.dat"},
                      JoinCase{"/opt/a\\b", "/opt/a\\b/vokil.dat"},
                      JoinCase{"C:/Notes", "C:/Notes/vokil.dat"},
                      JoinCase{"/home/ユーザー", "/home/ユーザー/vokil.dat"},
                      JoinCase{"C:\\Users\\田中\\メモ", "C:\\Users\\田中\\メモ\\vokil.dat"},
                      JoinCase{"", "vokil.dat"}));

// The test program stands in for the note: its file lies in the directory the path names.
TEST(NoteFilePathTest, IsInTheDirectoryOfTheRunningProgram) {
  const std::filesystem::path note = NoteFilePath();
  EXPECT_TRUE(note.is_absolute()) << Utf8(note);
  EXPECT_EQ(note.filename(), "vokil.dat");
  const std::filesystem::path directory = note.parent_path();
  // Finding the test's own executable there ties the folder to the program; a path made from the
  // working directory would fail when run from elsewhere.
  EXPECT_TRUE(std::filesystem::exists(directory / VOKIL_STORE_TESTS_NAME)) << Utf8(note);
  // No links left to resolve.
  EXPECT_EQ(std::filesystem::canonical(directory), directory) << Utf8(note);
}

}  // namespace
}  // namespace vokil
