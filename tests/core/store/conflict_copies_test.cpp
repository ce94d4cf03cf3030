// The names sync tools give conflict copies of the data file, and the search beside it.
#include "core/store/conflict_copies.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/core/store/store_test_support.h"

namespace vokil {
namespace {

// One row of the name table: a file name and whether it should count as a conflict copy of
// "vokil.dat". Only the string is judged, so no row needs a file on disk.
struct NameCase {
  const char* name;
  bool conflictCopy;
};

class ConflictNameTest : public ::testing::TestWithParam<NameCase> {};

// The name is streamed into the message because the table below is instantiated without a name
// generator, so the test's own name carries just the row's index.
TEST_P(ConflictNameTest, IsToldByItsName) {
  EXPECT_EQ(IsConflictCopyName(GetParam().name, "vokil.dat"), GetParam().conflictCopy)
      << GetParam().name;
}

// The accepted rows have the stem "vokil", a conflict marker with something after it, and ".dat"
// at the very end. The refused rows break that pattern in different ways:
// "vokil.sync-conflict-.dat" has nothing after the marker, the ".dat.tmp" name runs on past the
// extension, and "other" is another file's stem.
INSTANTIATE_TEST_SUITE_P(
    Names, ConflictNameTest,
    ::testing::Values(NameCase{"vokil.sync-conflict-20240601-101500-ABCDEFG.dat", true},
                      NameCase{"vokil (Hana's conflicted copy 2024-06-01).dat", true},
                      NameCase{"vokil (conflicted copy 2024-06-01 101500).dat", true},
                      NameCase{"vokil (SFConflict hana@example.com 2024-06-01-10-15-00).dat", true},
                      NameCase{"vokil_conflict-20240601-101500.dat", true},
                      NameCase{"vokil.dat", false}, NameCase{"vokil (copy).dat", false},
                      NameCase{"vokil.sync-conflict-.dat", false},
                      NameCase{"vokil.sync-conflict-20240601-101500-ABCDEFG.dat.tmp", false},
                      NameCase{"other.sync-conflict-20240601-101500-ABCDEFG.dat", false},
                      NameCase{"vokil.dat.edited-20240601-101500", false},
                      NameCase{".syncthing.vokil.dat.tmp", false}));

class ConflictSearchTest : public testing::StoreDirTest {};

TEST_F(ConflictSearchTest, FindsOnlyRegularFilesBesideTheDataFile) {
  const std::filesystem::path dat = PathOf();
  WriteBytes(Dir() / "vokil.sync-conflict-20240601-101500-ABCDEFG.dat", "x");
  WriteBytes(Dir() / "vokil (conflicted copy 2024-06-01 101500).dat", "y");
  WriteBytes(Dir() / "vokil (copy).dat", "z");
  // This name is accepted in the table above, so only the entry being a folder can keep it out of
  // the result.
  ASSERT_TRUE(std::filesystem::create_directory(Dir() / "vokil_conflict-20240601-101500.dat"));
  const std::vector<std::filesystem::path> found = FindConflictCopies(dat);
  // Comparing vectors checks the order too. The space after "vokil" (0x20) sorts before the dot
  // (0x2E), so the expected order is by name and the reverse of the order in which the two files
  // were written.
  EXPECT_EQ(found, (std::vector<std::filesystem::path>{
                       Dir() / "vokil (conflicted copy 2024-06-01 101500).dat",
                       Dir() / "vokil.sync-conflict-20240601-101500-ABCDEFG.dat"}));
}

#ifndef _WIN32

// The name table accepts this name, so in the tests below the outcome depends on what stands under
// the name.
constexpr char kCopyName[] = "vokil.sync-conflict-20240601-101500-ABCDEFG.dat";
// A complete note of three records. Reading it through a link would succeed, so a refusal cannot
// be put down to malformed contents.
constexpr char kPrivateNote[] = "12,0,0,0\r\n1,2,3,4\r\n\"my bank PIN\"\r\n";

// What stands under a conflict copy's name, made in the test's folder beside `elsewhere`, a
// private file of the user's that reads as a note.
struct StandingCase {
  const char* name;
  // Returns false when the entry could not be made, which stops the test before it surveys the
  // wrong thing.
  std::function<bool(const std::filesystem::path& copy, const std::filesystem::path& elsewhere)>
      make;
  std::optional<NoteFileProblem> skipped;  // nothing: a copy to read
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StandingCase; without it a failing row prints as raw bytes.
void PrintTo(const StandingCase& c, std::ostream* out) { *out << c.name; }

// StoreDirTest already brings in GoogleTest's Test base, so the parameter comes through
// WithParamInterface; TestWithParam would add a second one.
class ConflictStandingTest : public testing::StoreDirTest,
                             public ::testing::WithParamInterface<StandingCase> {};

// Only a regular file of its own is a copy; anything else is skipped with why, and reading it
// as a copy refuses it too (it may have been put there after the survey), never following it.
TEST_P(ConflictStandingTest, OnlyAFileOfItsOwnIsRead) {
  const std::filesystem::path copy = Dir() / kCopyName;
  // The private file sits in a folder of its own, which gives the row that links to a folder
  // something to point at.
  const std::filesystem::path elsewhere = PathOf("private/notes.dat");
  ASSERT_TRUE(MakeFolder(elsewhere.parent_path()));
  WriteBytes(elsewhere, kPrivateNote);
  // Must follow the write above: a hard link can only be made to a file that exists.
  ASSERT_TRUE(GetParam().make(copy, elsewhere));
  const ConflictCopySurvey survey = SurveyConflictCopies(PathOf());
  if (!GetParam().skipped) {
    EXPECT_EQ(survey.copies, std::vector<std::filesystem::path>{copy});
    EXPECT_TRUE(survey.skipped.empty());
    // This text differs from the private note's, so it shows which file was read.
    EXPECT_EQ(ReadUnlinkedNoteFile(copy).Text, u"from the other machine");
    return;
  }
  EXPECT_TRUE(survey.copies.empty()) << "taken for a copy";
  // An ASSERT, because the next lines index the first element.
  ASSERT_EQ(survey.skipped.size(), 1u);
  EXPECT_EQ(survey.skipped[0].path, copy);
  EXPECT_EQ(survey.skipped[0].problem, *GetParam().skipped);
  EXPECT_EQ(FindConflictCopies(PathOf()), std::vector<std::filesystem::path>{});
  // The read is tried directly on the path, so it has to refuse the entry by itself, with the same
  // problem the survey gave.
  try {
    const NoteState read = ReadUnlinkedNoteFile(copy);
    ADD_FAILURE() << "read " << testing::Utf8(read.Text);
  } catch (const NoteFileError& error) {
    EXPECT_EQ(error.failure().problem, *GetParam().skipped) << error.what();
    EXPECT_EQ(error.failure().path, copy);
  }
}

bool Regular(const std::filesystem::path& copy, const std::filesystem::path&) {
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before its type is checked.
  std::ofstream(copy, std::ios::binary) << "12,0,0,0\r\n1,2,3,4\r\n\"from the other machine\"";
  return std::filesystem::is_regular_file(copy);
}
bool SymbolicLink(const std::filesystem::path& copy, const std::filesystem::path& elsewhere) {
  return ::symlink(elsewhere.c_str(), copy.c_str()) == 0;
}
// By type a hard link is an ordinary regular file; its link count, two here, is what gives it
// away.
bool HardLink(const std::filesystem::path& copy, const std::filesystem::path& elsewhere) {
  return ::link(elsewhere.c_str(), copy.c_str()) == 0;
}
// Expected as kLink and not kNotRegularFile: the entry itself is judged, not the folder it leads
// to.
bool LinkToLinkedFolder(const std::filesystem::path& copy, const std::filesystem::path& elsewhere) {
  return ::symlink(elsewhere.parent_path().c_str(), copy.c_str()) == 0;
}
bool Folder(const std::filesystem::path& copy, const std::filesystem::path&) {
  return std::filesystem::create_directory(copy);
}
// Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
// instead of failing it.
bool Pipe(const std::filesystem::path& copy, const std::filesystem::path&) {
  return ::mkfifo(copy.c_str(), 0600) == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ConflictStandingTest,
    ::testing::Values(StandingCase{"RegularFile", Regular, std::nullopt},
                      StandingCase{"SymbolicLink", SymbolicLink, NoteFileProblem::kLink},
                      StandingCase{"HardLink", HardLink, NoteFileProblem::kLink},
                      StandingCase{"LinkToAFolder", LinkToLinkedFolder, NoteFileProblem::kLink},
                      StandingCase{"Folder", Folder, NoteFileProblem::kNotRegularFile},
                      StandingCase{"Pipe", Pipe, NoteFileProblem::kNotRegularFile}),
    [](const ::testing::TestParamInfo<StandingCase>& info) {
      // Becomes part of the test's name, so each row's name must be unique and hold only letters,
      // digits and underscores.
      return std::string(info.param.name);
    });

// A copy the user may not read is skipped with the system's reason, not read and not fatal.
TEST_F(ConflictSearchTest, ACopyThatCannotBeReadIsSkippedWithTheReason) {
  const std::filesystem::path copy = Dir() / kCopyName;
  WriteBytes(copy, kPrivateNote);
  ASSERT_EQ(::chmod(copy.c_str(), 0), 0);
  // Lets another user list the folder and reach the copy, which the child needs once it has given
  // up root. The mode is narrowed again after the child ends.
  ASSERT_EQ(::chmod(Dir().c_str(), 0755), 0);
  // Runs in a child process because giving up root cannot be undone, and the parent still has to
  // restore the folder's mode.
  const int code = testing::ExitCodeInChild([&] {
    // Root ignores permission bits and would read the file despite mode 0. Groups and gid go
    // first, since after setuid the process may no longer change them.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
                             ::setuid(65534) != 0)) {
      return 2;
    }
    const ConflictCopySurvey survey = SurveyConflictCopies(PathOf());
    if (!survey.copies.empty() || survey.skipped.size() != 1) return 3;
    const NoteFileFailure& skipped = survey.skipped[0];
    // Exit codes tell the failures apart: 2 when root could not be dropped, 3 for wrong counts, 4
    // for a wrong problem, error number or path.
    return skipped.problem == NoteFileProblem::kSystem && skipped.systemError == EACCES &&
                   skipped.path == copy
               ? 0
               : 4;
  });
  ::chmod(Dir().c_str(), 0700);
  EXPECT_EQ(code, 0);
}

#else  // _WIN32

// A hard link under a conflict copy's name may be any file of the volume: it is skipped, and
// reading it as a copy refuses it too.
TEST_F(ConflictSearchTest, AHardLinkIsNotACopy) {
  const std::filesystem::path elsewhere = PathOf("private.dat");
  WriteBytes(elsewhere, "12,0,0,0\r\n1,2,3,4\r\n\"my bank PIN\"\r\n");
  const std::filesystem::path copy = Dir() / "vokil.sync-conflict-20240601-101500-ABCDEFG.dat";
  // CreateHardLinkW takes the new name first and the existing file second, the opposite of POSIX
  // link().
  ASSERT_TRUE(::CreateHardLinkW(copy.c_str(), elsewhere.c_str(), nullptr));
  const ConflictCopySurvey survey = SurveyConflictCopies(PathOf());
  EXPECT_TRUE(survey.copies.empty());
  ASSERT_EQ(survey.skipped.size(), 1u);
  EXPECT_EQ(survey.skipped[0].problem, NoteFileProblem::kLink);
  try {
    const NoteState read = ReadUnlinkedNoteFile(copy);
    ADD_FAILURE() << "read " << testing::Utf8(read.Text);
  } catch (const NoteFileError& error) {
    EXPECT_EQ(error.failure().problem, NoteFileProblem::kLink) << error.what();
  }
}

#endif  // _WIN32

}  // namespace
}  // namespace vokil
