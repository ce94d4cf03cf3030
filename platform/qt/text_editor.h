// The desktop's text editor on Linux: the default applications for text/plain that the user's
// mimeapps.list names (the freedesktop.org lists in XDG_CONFIG_HOME, XDG_CONFIG_DIRS and the
// data folders' applications/), the first that can be started, straight from its desktop
// entry's Exec line with the file as one argument; never a shell command line built from the
// path. An entry that runs in a terminal is started in the desktop's terminal, or passed over
// where there is none.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vokil {

// What the note reads of a desktop entry to start it.
struct EditorEntry {
  QString path;           // the entry's own file, for %k
  QString exec;           // the Exec value as the file spells it, its escapes not yet undone
  QString name;           // Name, for %c
  QString icon;           // Icon, for %i
  bool terminal = false;  // Terminal=true: the program runs in a terminal
};

// The program that runs a terminal entry: Debian's alternative, which takes the program to run
// and its arguments after -e.
inline constexpr char kTerminalProgram[] = "x-terminal-emulator";

// The program and arguments that start `entry` on `file`, as the desktop entry rules say: the
// string escapes of the value undone (\s, \n, \t, \r, \\), then the line split at blanks outside
// double quotes (where a backslash takes the next character as it is); %f and %F give the path,
// %u and %U the file: URL fully encoded, as an argument of their own or inside one
// (--file=%f); %i gives "--icon" and the icon as two arguments where there is an icon; %c the
// name; %k the entry's file; %% a percent sign; the deprecated and unknown codes nothing, and an
// argument of nothing but those goes. Without any file code the file comes last. An entry that
// runs in a terminal runs as "<terminal> -e <program> <arguments>", and gives nothing when
// `terminal` is empty, so that the next editor is tried. Nothing when the line has no program or
// its quotes do not close.
std::optional<QStringList> EditorCommand(const EditorEntry& entry, const QString& file,
                                         const QString& terminal);

// Starts the first default text/plain application that can be started on `file`, detached;
// where no list names one, whatever the desktop opens the file with. False when nothing could
// be started.
bool OpenInTextEditor(const QString& file);

}  // namespace vokil
