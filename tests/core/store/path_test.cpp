// Where the data file lives.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <string>

#include "core/store/note_file.h"

namespace vokil {
namespace {

struct JoinCase {
  const char* directory;
  const char* path;
};

class JoinNoteFilePathTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinNoteFilePathTest, AddsOneSeparatorOfTheDirectorysKind) {
  EXPECT_EQ(JoinNoteFilePath(GetParam().directory).native(), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, JoinNoteFilePathTest,
    ::testing::Values(
        JoinCase{"C:\\", "C:\\vokil.dat"}, JoinCase{"C:\\Notes", "C:\\Notes\\vokil.dat"},
        JoinCase{"\\\\server\\share", "\\\\server\\share\\vokil.dat"}, JoinCase{"/", "/vokil.dat"},
        JoinCase{"/opt/vokil", "/opt/vokil/vokil.dat"},
        JoinCase{"/opt/vokil/", "/opt/vokil/vokil.dat"},
        JoinCase{"/opt/a\\b", "/opt/a\\b/vokil.dat"}, JoinCase{"C:/Notes", "C:/Notes/vokil.dat"},
        JoinCase{"/home/ユーザー", "/home/ユーザー/vokil.dat"}, JoinCase{"", "vokil.dat"}));

// The test program stands in for the note: its file lies in the directory the path names.
TEST(NoteFilePathTest, IsInTheDirectoryOfTheRunningProgram) {
  const QFileInfo note(QFile::decodeName(NoteFilePath().c_str()));
  EXPECT_TRUE(note.isAbsolute());
  EXPECT_EQ(note.fileName(), QStringLiteral("vokil.dat"));
  EXPECT_TRUE(QFileInfo::exists(note.dir().filePath(QStringLiteral(VOKIL_STORE_TESTS_NAME))))
      << note.filePath().toStdString();
  EXPECT_EQ(note.dir().canonicalPath(), note.dir().path());  // no links left to resolve
}

}  // namespace
}  // namespace vokil
