// The identity of a data file's folder: the same while its files come and go, another for a
// folder made again at the same path, and the check that keeps saves out of such a folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/store/note_file.h"
#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

using testing::Utf8;

class NoteFolderTest : public testing::StoreDirTest {
 protected:
  std::filesystem::path Folder() const { return PathOf("notes"); }
  std::filesystem::path Note() const { return PathOf("notes/vokil.dat"); }

  // The folder moved aside (so that the system cannot give its number to the next one) and a
  // new one made at its path, with a file of its own.
  void ReplaceFolder() {
    std::filesystem::rename(Folder(), PathOf("notes-old"));
    ASSERT_TRUE(MakeFolder(Folder()));
    WriteBytes(Note(), "new");
  }

  // The problem CheckNoteFolder reports, with its message, or nothing when it passes.
  static std::optional<NoteFileFailure> Checked(const std::filesystem::path& path,
                                                const NoteFolderIdentity& started,
                                                std::string* message = nullptr) {
    try {
      CheckNoteFolder(path, started);
    } catch (const NoteFileError& error) {
      if (message) *message = error.what();
      return error.failure();
    }
    return std::nullopt;
  }
};

TEST_F(NoteFolderTest, StaysTheSameWhileTheFolderKeepsItsFiles) {
  ASSERT_TRUE(MakeFolder(Folder()));
  const std::optional<NoteFolderIdentity> started = IdentifyNoteFolder(Note());  // no file yet
  ASSERT_TRUE(started);
  WriteNoteFile(Note(), NoteState{});
  WriteNoteFile(Note(), NoteState{.Text = u"replaced at every save"});
  EXPECT_EQ(IdentifyNoteFolder(Note()), started);
  EXPECT_FALSE(NoteFolderReplaced(Note(), *started));
  EXPECT_FALSE(Checked(Note(), *started));
  // Another folder beside it is told apart.
  ASSERT_TRUE(MakeFolder(PathOf("other")));
  const std::optional<NoteFolderIdentity> other = IdentifyNoteFolder(PathOf("other/vokil.dat"));
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *started);
}

TEST_F(NoteFolderTest, AFolderMadeAgainAtThePathIsAnotherAndRefusesTheSave) {
  ASSERT_TRUE(MakeFolder(Folder()));
  const std::optional<NoteFolderIdentity> started = IdentifyNoteFolder(Note());
  ASSERT_TRUE(started);
  ReplaceFolder();
  EXPECT_NE(IdentifyNoteFolder(Note()), started);
  EXPECT_TRUE(NoteFolderReplaced(Note(), *started));
  std::string message;
  const std::optional<NoteFileFailure> failure = Checked(Note(), *started, &message);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->problem, NoteFileProblem::kFolderReplaced);
  EXPECT_EQ(failure->step, NoteFileStep::kWrite);
  EXPECT_EQ(failure->path, Note());
  EXPECT_NE(message.find(Utf8(Folder()) + " was removed or replaced"), std::string::npos)
      << message;
  EXPECT_EQ(ReadBytes(Note()), "new");
}

TEST_F(NoteFolderTest, AFolderThatIsGoneOrAFileNowIsReplacedToo) {
  ASSERT_TRUE(MakeFolder(Folder()));
  const std::optional<NoteFolderIdentity> started = IdentifyNoteFolder(Note());
  ASSERT_TRUE(started);
  std::filesystem::remove_all(Folder());
  EXPECT_FALSE(IdentifyNoteFolder(Note()));
  ASSERT_TRUE(Checked(Note(), *started));
  EXPECT_EQ(Checked(Note(), *started)->problem, NoteFileProblem::kFolderReplaced);
  WriteBytes(Folder(), "a file where the folder was");
  EXPECT_TRUE(NoteFolderReplaced(Note(), *started));
}

#ifndef _WIN32
// The folder is the one the saves go into: a link's target's, looked at again at each check.
TEST_F(NoteFolderTest, IsTheFolderOfTheLinksTarget) {
  ASSERT_TRUE(MakeFolder(Folder()));
  ASSERT_TRUE(MakeFolder(PathOf("program")));
  const std::filesystem::path link = PathOf("program/vokil.dat");
  std::filesystem::create_symlink(Note(), link);
  const std::optional<NoteFolderIdentity> started = IdentifyNoteFolder(link);
  ASSERT_TRUE(started);
  EXPECT_EQ(started, IdentifyNoteFolder(Note()));
  EXPECT_NE(started, IdentifyNoteFolder(PathOf("program/x")));
  EXPECT_FALSE(NoteFolderReplaced(link, *started));
  ReplaceFolder();
  std::string message;
  const std::optional<NoteFileFailure> failure = Checked(link, *started, &message);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->path, Note()) << "the file whose folder was looked at";
}
#endif

}  // namespace
}  // namespace vokil
