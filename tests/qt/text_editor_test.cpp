// The command that starts a desktop entry's text editor on the data file, as the desktop entry
// rules build it from the Exec line.
#include "platform/qt/text_editor.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <optional>

namespace vokil {
namespace {

// The space, the "#" and the kana are there on purpose: each must reach a path argument unchanged,
// and each has to be percent-encoded in a URL. A bare "#" would start a fragment and cut the path
// short.
constexpr char kFile[] = "/home/hana/メモ #1/vokil.dat";
constexpr char kFileUrl[] = "file:///home/hana/%E3%83%A1%E3%83%A2%20%231/vokil.dat";
constexpr char kTerminal[] = "/usr/bin/x-terminal-emulator";

struct CommandCase {
  // Ends up as the suffix of the test's name, so it must be unique in the suite and hold ASCII
  // letters, digits or underscores.
  const char* name;
  const char* exec;      // as the entry's file spells it
  bool terminal;         // Terminal=true
  bool hasTerminal;      // the desktop has a terminal program
  // The program and its arguments, one element each; nullopt where no command is to come out.
  std::optional<QStringList> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase; without it a failure would dump the struct's bytes.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class EditorCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(EditorCommandTest, IsBuiltAsTheDesktopEntryRulesSay) {
  const CommandCase& c = GetParam();
  EditorEntry entry;
  // The path, name and icon feed the codes %k, %c and %i.
  entry.path = QStringLiteral("/usr/share/applications/editor.desktop");
  entry.exec = QString::fromUtf8(c.exec);
  entry.name = QStringLiteral("Editor");
  entry.icon = QStringLiteral("accessories-text-editor");
  entry.terminal = c.terminal;
  // An empty terminal string stands for a desktop without one. The cases with Terminal=false still
  // pass a terminal, which shows that it stays out of their commands.
  const std::optional<QStringList> command = EditorCommand(
      entry, QString::fromUtf8(kFile), c.hasTerminal ? QString::fromUtf8(kTerminal) : QString());
  // Once this holds, c.expected has a list whenever command does, which the dereferences below
  // rely on.
  ASSERT_EQ(command.has_value(), c.expected.has_value())
      << (command ? command->join(u'|').toStdString() : "nothing");
  if (command) {
    // Joining with "|" keeps argument boundaries visible: "--x=a b" as one argument differs from
    // "--x=a|b" as two. No expected argument contains a "|" itself.
    EXPECT_EQ(command->join(u'|').toStdString(), c.expected->join(u'|').toStdString());
  }
}

const QString file = QString::fromUtf8(kFile);
// Percent-encoding leaves only ASCII, so Latin-1 decodes it exactly.
const QString url = QString::fromLatin1(kFileUrl);
const QString terminal = QString::fromUtf8(kTerminal);

// With a single data file, the list codes %U and %F give one argument, just as %u and %f do. "%f"
// alone yields nullopt: the file it would expand to does not count as a program.
INSTANTIATE_TEST_SUITE_P(
    Entries, EditorCommandTest,
    ::testing::Values(
        CommandCase{"FileOfItsOwn", "gedit %U", false, true, QStringList{"gedit", url}},
        CommandCase{"ListOfPaths", "mousepad %F", false, true, QStringList{"mousepad", file}},
        CommandCase{"Path", "kate -b %f", false, true, QStringList{"kate", "-b", file}},
        CommandCase{"UrlFullyEncoded", "editor %u", false, true, QStringList{"editor", url}},
        CommandCase{"PathInsideAWord", "editor --file=%f", false, true,
                    QStringList{"editor", "--file=" + file}},
        CommandCase{"UrlInsideAWord", "editor --open=%u", false, true,
                    QStringList{"editor", "--open=" + url}},
        CommandCase{"NoFileCodeTakesTheFileLast", "editor --new-window", false, true,
                    QStringList{"editor", "--new-window", file}},
        CommandCase{"PercentSign", "editor --zoom=100%% %f", false, true,
                    QStringList{"editor", "--zoom=100%", file}},
        CommandCase{"IconAsTwoArguments", "editor %i %f", false, true,
                    QStringList{"editor", "--icon", "accessories-text-editor", file}},
        CommandCase{"NameAndEntry", "editor --class=%c --desktop=%k %f", false, true,
                    QStringList{"editor", "--class=Editor",
                                "--desktop=/usr/share/applications/editor.desktop", file}},
        CommandCase{"DeprecatedCodesGo", "editor %d %m %f", false, true,
                    QStringList{"editor", file}},
        CommandCase{"QuotedProgram", R"("/opt/My Editor/bin/edit" %f)", false, true,
                    QStringList{"/opt/My Editor/bin/edit", file}},
        // The string's own escapes are undone before the line's quoting: \\ is one backslash,
        // which inside quotes takes the quote after it as it is; \s is a space, which parts
        // arguments as any other outside quotes.
        CommandCase{"StringEscapesFirst", R"(editor "--title=say \\"hi\\"" "--x=a\sb" %f)", false,
                    true, QStringList{"editor", R"(--title=say "hi")", "--x=a b", file}},
        CommandCase{"InATerminal", "vim %F", true, true,
                    QStringList{terminal, "-e", "vim", file}},
        CommandCase{"NoTerminalPassesItOver", "vim %F", true, false, std::nullopt},
        CommandCase{"QuoteThatNeverCloses", R"("editor %f)", false, true, std::nullopt},
        CommandCase{"NoProgram", "%f", false, true, std::nullopt},
        CommandCase{"Empty", "", false, true, std::nullopt}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vokil
