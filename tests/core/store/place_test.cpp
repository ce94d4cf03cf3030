// Where the note lives: beside the program while its folder takes new files, else in the user's
// own folder, which takes the program's note as its first contents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/store/note_file.h"
#include "core/store/note_place.h"
#include "tests/core/store/store_test_support.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vokil {
namespace {

using testing::Utf8;

class PlaceTest : public testing::StoreDirTest {
 protected:
  std::filesystem::path Program() const { return PathOf("program"); }
  std::filesystem::path User() const { return PathOf("user/vokil"); }
  void SetUp() override {
    testing::StoreDirTest::SetUp();
    ASSERT_TRUE(MakeFolder(Program()));
  }
};

TEST_F(PlaceTest, AFolderThatTakesFilesKeepsTheNoteBesideTheProgram) {
  EXPECT_EQ(PlaceNoteFile(Program(), User()), Program() / "vokil.dat");
  EXPECT_FALSE(std::filesystem::exists(User())) << "made a user folder for nothing";
  EXPECT_EQ(Entries(Program()), testing::Names{}) << "the probe file stayed";
}

TEST_F(PlaceTest, WithoutAUserFolderTheNoteStaysBesideTheProgram) {
  EXPECT_EQ(PlaceNoteFile(Program(), std::nullopt), Program() / "vokil.dat");
}

#ifndef _WIN32

// Root ignores permissions, so as root the child becomes nobody first.
bool BecomeNobody() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

// A program folder the user may not write (a system install): the note goes to the user's
// folder, made for it, with the program's note as its first contents; a note there already is
// kept as it is.
TEST_F(PlaceTest, AFolderTheUserCannotWriteSendsTheNoteToTheUsersFolder) {
  WriteBytes(Program() / "vokil.dat", "12,0,0,0\r\n6810,4500,1455,2280\r\n\"shipped\"\r\n");
  ASSERT_EQ(::chmod(Program().c_str(), 0555), 0);
  ASSERT_EQ(::chmod(Dir().c_str(), 0777), 0);
  const int code = testing::ExitCodeInChild([&] {
    if (!BecomeNobody() || ::access(Program().c_str(), W_OK) == 0) return 2;
    const std::filesystem::path first = PlaceNoteFile(Program(), User());
    if (first != User() / "vokil.dat") return 3;
    if (ReadBytes(first) != "12,0,0,0\r\n6810,4500,1455,2280\r\n\"shipped\"\r\n") return 4;
    WriteBytes(first, "12,0,0,0\r\n6810,4500,1455,2280\r\n\"mine\"\r\n");
    if (PlaceNoteFile(Program(), User()) != first) return 5;
    return ReadBytes(first).find("mine") != std::string::npos ? 0 : 6;
  });
  ::chmod(Program().c_str(), 0755);
  ::chmod(Dir().c_str(), 0700);
  EXPECT_EQ(code, 0);
}

// The folders the note makes for itself are the user's alone, also those above its own that
// were missing; a folder that was there keeps its permissions.
TEST_F(PlaceTest, TheFoldersTheNoteMakesArePrivate) {
  ASSERT_EQ(::chmod(Program().c_str(), 0555), 0);
  ASSERT_EQ(::chmod(Dir().c_str(), 0777), 0);
  ASSERT_TRUE(MakeFolder(PathOf("home")));
  ASSERT_EQ(::chmod(PathOf("home").c_str(), 0777), 0);
  const std::filesystem::path user = PathOf("home/.local/share/vokil");
  const int code = testing::ExitCodeInChild([&] {
    if (!BecomeNobody()) return 2;
    ::umask(022);  // a folder made as any other would be readable by everyone
    if (PlaceNoteFile(Program(), user) != user / "vokil.dat") return 3;
    for (const char* made : {"home/.local", "home/.local/share", "home/.local/share/vokil"}) {
      if ((testing::ModeOf(PathOf(made)) & 0777) != 0700) return 4;
    }
    return (testing::ModeOf(PathOf("home")) & 0777) == 0777 ? 0 : 5;
  });
  ::chmod(Program().c_str(), 0755);
  ::chmod(Dir().c_str(), 0700);
  EXPECT_EQ(code, 0);
}

struct UnmadeCase {
  const char* name;
  const char* blocker;  // a file standing where a folder above the user's folder goes, or the
                        // folder the user may not write
  bool file;
};

void PrintTo(const UnmadeCase& c, std::ostream* out) { *out << c.name; }

class UnmadeFolderTest : public PlaceTest, public ::testing::WithParamInterface<UnmadeCase> {};

// When the user's folder cannot be made, the note's place is still there, so that the save's
// failure names that folder and not the program's.
TEST_P(UnmadeFolderTest, TheSavesFailureNamesTheUsersFolder) {
  if (GetParam().file) {
    WriteBytes(PathOf(GetParam().blocker), "not a folder");
  } else {
    ASSERT_TRUE(MakeFolder(PathOf(GetParam().blocker)));
    ASSERT_EQ(::chmod(PathOf(GetParam().blocker).c_str(), 0555), 0);
  }
  ASSERT_EQ(::chmod(Program().c_str(), 0555), 0);
  ASSERT_EQ(::chmod(Dir().c_str(), 0777), 0);
  const std::filesystem::path user = PathOf("home/.local/share/vokil");
  const int code = testing::ExitCodeInChild([&] {
    if (!BecomeNobody()) return 2;
    const std::filesystem::path place = PlaceNoteFile(Program(), user);
    if (place != user / "vokil.dat") return 3;
    try {
      WriteNoteFile(place, NoteState{});
      return 4;
    } catch (const NoteFileError& error) {
      const std::string message = error.what();
      if (message.find(Utf8(Program())) != std::string::npos) return 5;
      return message.find(Utf8(PathOf("home"))) != std::string::npos ? 0 : 6;
    }
  });
  ::chmod(Program().c_str(), 0755);
  ::chmod(Dir().c_str(), 0700);
  if (!GetParam().file) ::chmod(PathOf(GetParam().blocker).c_str(), 0755);
  EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Blockers, UnmadeFolderTest,
                         ::testing::Values(UnmadeCase{"AFileInTheWay", "home", true},
                                           UnmadeCase{"AFolderTheUserMayNotWrite", "home", false}),
                         [](const ::testing::TestParamInfo<UnmadeCase>& info) {
                           return std::string(info.param.name);
                         });

struct FolderCase {
  const char* name;
  const char* xdgDataHome;  // nullptr: unset
  const char* home;
  const char* expected;     // nullptr: none
};

class UserNoteFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UserNoteFolderTest, FollowsTheBaseDirectoryRules) {
  const FolderCase& c = GetParam();
  const int code = testing::ExitCodeInChild([&] {
    if (c.xdgDataHome) ::setenv("XDG_DATA_HOME", c.xdgDataHome, 1);
    else ::unsetenv("XDG_DATA_HOME");
    if (c.home) ::setenv("HOME", c.home, 1);
    else ::unsetenv("HOME");
    const std::optional<std::filesystem::path> folder = UserNoteFolder();
    if (!c.expected) return folder ? 1 : 0;
    return folder && *folder == c.expected ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, UserNoteFolderTest,
    ::testing::Values(FolderCase{"DataHome", "/data", "/home/u", "/data/vokil"},
                      FolderCase{"HomeWhenUnset", nullptr, "/home/u", "/home/u/.local/share/vokil"},
                      FolderCase{"ARelativeDataHomeIsIgnored", "data", "/home/u",
                                 "/home/u/.local/share/vokil"},
                      FolderCase{"NoneWithoutEither", nullptr, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

#endif  // !_WIN32

}  // namespace
}  // namespace vokil
