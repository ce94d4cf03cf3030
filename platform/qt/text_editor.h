// The desktop's text editor on Linux: the default application for text/plain that the user's
// mimeapps.list names (the freedesktop.org lists in XDG_CONFIG_HOME, XDG_CONFIG_DIRS and the
// data folders' applications/), started straight from its desktop entry's Exec line with the
// file as one argument; never a shell command line built from the path.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vokil {

// The program and arguments of a desktop entry's Exec line for `file`: the field codes %f, %F,
// %u and %U become the file (as a path, or a file: URL for %u and %U), %% a percent sign, the
// other codes nothing; without any file code the file comes last. Nothing when the line has no
// program or its quotes do not close.
std::optional<QStringList> EditorCommand(const QString& exec, const QString& file);

// Starts the default text/plain application on `file`, detached; where no list names one that
// is installed, whatever the desktop opens the file with. False when nothing could be started.
bool OpenInTextEditor(const QString& file);

}  // namespace vokil
