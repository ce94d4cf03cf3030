// The login start's words on each desktop: the autostart entry the note writes names this very
// program however its path is spelt, an entry written by hand or by the desktop reads as the
// desktop would read it, and the Run key's command is the quoted path.
#include "core/window/login_start.h"

#include <gtest/gtest.h>

#include <string>

namespace vokil {
namespace {

class AutostartPathTest : public ::testing::TestWithParam<const char*> {};

// A round trip: the path goes through the entry's quoting and must be read back exactly.
TEST_P(AutostartPathTest, TheEntryWrittenStartsThatProgramAndNoOther) {
  const std::string program = GetParam();
  const std::optional<std::string> entry = AutostartEntry(program);
  ASSERT_TRUE(entry);
  EXPECT_EQ(AutostartProgram(*entry), program) << *entry;
  EXPECT_TRUE(AutostartStarts(*entry, program));
  // The whole path must match; one that merely begins with the program's path is another program.
  EXPECT_FALSE(AutostartStarts(*entry, program + "2"));
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // group header comes first.
  EXPECT_EQ(entry->rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(entry->find("\nType=Application\n"), std::string::npos);
}

// Besides spaces and non-ASCII letters, these paths hold the characters with a meaning in an Exec
// value: the double quote, dollar sign, backtick and backslash, which need escaping inside quotes,
// and the percent sign, which starts a field code unless doubled. "/tmp/%f %% %u/vokil" must come
// back with its percent signs as they were.
INSTANTIATE_TEST_SUITE_P(Paths, AutostartPathTest,
                         ::testing::Values("/usr/bin/vokil", "/home/u/.local/opt/vokil/vokil",
                                           "/media/USB stick/付箋/vokil",
                                           "/tmp/a \"quoted\" $HOME `x` name/vokil",
                                           "/tmp/back\\slash and 100%/vokil", "/tmp/%f %% %u/vokil",
                                           "/tmp/tab\there/vokil"));

// Relative and empty paths get no entry. A line feed or carriage return is refused too, while the
// tab among the paths above is accepted.
TEST(AutostartEntryTest, APathThatNoEntryCanHoldGetsNone) {
  EXPECT_FALSE(AutostartEntry("vokil"));
  EXPECT_FALSE(AutostartEntry(""));
  EXPECT_FALSE(AutostartEntry("/tmp/line\nbreak/vokil"));
  EXPECT_FALSE(AutostartEntry("/tmp/carriage\rreturn/vokil"));
}

// An empty program means that the entry starts nothing at login.
struct ReadCase {
  const char* name;
  const char* entry;
  std::optional<std::string> program;
};

class AutostartReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AutostartReadTest, ReadsTheProgramAsTheDesktopWould) {
  EXPECT_EQ(AutostartProgram(GetParam().entry), GetParam().program);
}

// In EscapedSpaceSplits, "\s" first becomes a space, and that space is outside quotes, so the
// program ends there as "/a". In EscapedBackslash the source's eight backslashes are four in the
// entry, two after the string escapes and one after the quoting. An Exec below another group's
// header does not count, and Hidden=false has the same effect as no Hidden key.
INSTANTIATE_TEST_SUITE_P(
    Entries, AutostartReadTest,
    ::testing::Values(
        ReadCase{"Unquoted", "[Desktop Entry]\nType=Application\nExec=/opt/vokil/vokil %u\n",
                 "/opt/vokil/vokil"},
        ReadCase{"CrLfAndSpaces", "[Desktop Entry]\r\nExec = \"/a b/vokil\" --x\r\n", "/a b/vokil"},
        // The string escapes are undone first, then the quoting: four backslashes are one.
        ReadCase{"EscapedBackslash", "[Desktop Entry]\nExec=\"/a\\\\\\\\b/vokil\"\n",
                 "/a\\b/vokil"},
        ReadCase{"EscapedSpaceSplits", "[Desktop Entry]\nExec=/a\\sb/vokil\n", "/a"},
        ReadCase{"Hidden", "[Desktop Entry]\nExec=/usr/bin/vokil\nHidden=true\n", std::nullopt},
        ReadCase{"HiddenFalse", "[Desktop Entry]\nHidden=false\nExec=/usr/bin/vokil\n",
                 "/usr/bin/vokil"},
        ReadCase{"TurnedOffByGnome",
                 "[Desktop Entry]\nExec=/usr/bin/vokil\nX-GNOME-Autostart-enabled=false\n",
                 std::nullopt},
        ReadCase{"ExecOfAnAction",
                 "[Desktop Entry]\nName=n\n[Desktop Action new]\nExec=/usr/bin/other\n",
                 std::nullopt},
        ReadCase{"CommentedOut", "[Desktop Entry]\n#Exec=/usr/bin/vokil\n", std::nullopt},
        ReadCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutostartFileTest, FollowsTheBaseDirectoryRules) {
  EXPECT_EQ(AutostartFile("/x/config", "/home/u"), "/x/config/autostart/vokil.desktop");
  // The trailing slash must not lead to a doubled one in the result.
  EXPECT_EQ(AutostartFile("/x/config/", "/home/u"), "/x/config/autostart/vokil.desktop");
  // A relative XDG_CONFIG_HOME is not valid and is ignored.
  EXPECT_EQ(AutostartFile("config", "/home/u"), "/home/u/.config/autostart/vokil.desktop");
  EXPECT_EQ(AutostartFile("", "/home/u"), "/home/u/.config/autostart/vokil.desktop");
  // With no absolute directory from either argument there is no file at all, rather than one
  // relative to the working directory.
  EXPECT_EQ(AutostartFile("", ""), std::nullopt);
  EXPECT_EQ(AutostartFile("relative", "also relative"), std::nullopt);
}

// A command as the Run key may hold it, and the program expected from it, which is empty for an
// empty command.
struct CommandCase {
  const char16_t* command;
  const char16_t* program;
};

class RunCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(RunCommandTest, TheProgramIsTheQuotedPathOrTheFirstWord) {
  EXPECT_EQ(RunCommandProgram(GetParam().command), GetParam().program);
}

// A quoted path ends at its closing quote and keeps its spaces; an unquoted one ends at the first
// space, after any leading spaces are skipped. What follows, such as "/x", is dropped.
INSTANTIATE_TEST_SUITE_P(
    Commands, RunCommandTest,
    ::testing::Values(CommandCase{u"\"C:\\Program Files\\vokil\\vokil.exe\"",
                                  u"C:\\Program Files\\vokil\\vokil.exe"},
                      CommandCase{u"\"C:\\a b\\vokil.exe\" /x", u"C:\\a b\\vokil.exe"},
                      CommandCase{u"C:\\vokil\\vokil.exe /x", u"C:\\vokil\\vokil.exe"},
                      CommandCase{u"  C:\\vokil.exe", u"C:\\vokil.exe"}, CommandCase{u"", u""}));

TEST(RunCommandTest, TheCommandWrittenStartsThePathWithItsSpaces) {
  const std::u16string program = u"C:\\Users\\ユーザー\\AppData\\Local\\Programs\\vokil\\vokil.exe";
  // The quotes are written even though this path has no space.
  EXPECT_EQ(RunCommand(program), u"\"" + program + u"\"");
  // Unquoted, this command would be read back as "C:\a", cut at the space.
  EXPECT_EQ(RunCommandProgram(RunCommand(u"C:\\a b\\vokil.exe")), u"C:\\a b\\vokil.exe");
}

}  // namespace
}  // namespace vokil
