#include "platform/qt/text_editor.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace vokil {
namespace {

constexpr char kMimeType[] = "text/plain";

// The value of `key` in the group `group` of a desktop entry or a mimeapps.list; nothing where
// the file or the key is missing.
std::optional<QString> Value(const QString& path, const QString& group, const QString& key) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
  QTextStream lines(&file);
  bool inGroup = false;
  while (!lines.atEnd()) {
    const QString line = lines.readLine().trimmed();
    if (line.startsWith(u'[')) {
      inGroup = line == u'[' + group + u']';
    } else if (inGroup && line.startsWith(key) && line.mid(key.size()).trimmed().startsWith(u'=')) {
      return line.mid(line.indexOf(u'=') + 1).trimmed();
    }
  }
  return std::nullopt;
}

// The folders whose mimeapps.list name the user's default applications, most important first,
// as the freedesktop.org association lists order them (without the desktop-specific lists).
QStringList ListFolders() {
  QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
  for (const QString& data :
       QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    folders << data + QStringLiteral("/applications");
  }
  return folders;
}

// The installed desktop entry of the id `id` ("org.example.Editor.desktop"); empty when none.
QString DesktopEntry(const QString& id) {
  if (id.isEmpty() || id.contains(u'/')) return {};
  return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
}

// The desktop entry of the first default text/plain application that is installed.
QString DefaultEditorEntry() {
  for (const QString& folder : ListFolders()) {
    const auto ids = Value(folder + QStringLiteral("/mimeapps.list"),
                           QStringLiteral("Default Applications"), QString::fromLatin1(kMimeType));
    if (!ids) continue;
    for (const QString& id : ids->split(u';', Qt::SkipEmptyParts)) {
      const QString entry = DesktopEntry(id.trimmed());
      if (!entry.isEmpty()) return entry;
    }
  }
  return {};
}

// Splits an Exec line into its arguments: spaces part them, double quotes hold spaces, and
// inside quotes a backslash takes the next character as it is. Nothing when a quote does not
// close.
std::optional<QStringList> SplitExec(const QString& exec) {
  QStringList arguments;
  QString current;
  bool quoted = false, any = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      if (c == u'\\' && i + 1 < exec.size()) {
        current += exec[++i];
      } else if (c == u'"') {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == u'"') {
      quoted = any = true;
    } else if (c == u' ' || c == u'\t') {
      if (any) arguments << current;
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (quoted) return std::nullopt;
  if (any) arguments << current;
  return arguments;
}

}  // namespace

std::optional<QStringList> EditorCommand(const QString& exec, const QString& file) {
  const std::optional<QStringList> split = SplitExec(exec);
  if (!split || split->isEmpty()) return std::nullopt;
  QStringList command;
  bool placed = false;
  for (const QString& argument : *split) {
    // A field code that stands alone gives the file as an argument of its own, whatever it holds.
    if (argument == u"%f" || argument == u"%F" || argument == u"%u" || argument == u"%U") {
      const bool url = argument == u"%u" || argument == u"%U";
      command << (url ? QUrl::fromLocalFile(file).toString() : file);
      placed = true;
      continue;
    }
    QString expanded;
    for (qsizetype i = 0; i < argument.size(); ++i) {
      if (argument[i] != u'%' || i + 1 == argument.size()) {
        expanded += argument[i];
      } else if (argument[++i] == u'%') {
        expanded += u'%';
      }  // any other code inside a word stands for nothing here
    }
    if (!expanded.isEmpty()) command << expanded;
  }
  if (command.isEmpty()) return std::nullopt;
  if (!placed) command << file;
  return command;
}

bool OpenInTextEditor(const QString& file) {
  const QString entry = DefaultEditorEntry();
  if (!entry.isEmpty()) {
    const auto exec = Value(entry, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    if (const auto command = exec ? EditorCommand(*exec, file) : std::nullopt) {
      QStringList arguments = *command;
      const QString program = arguments.takeFirst();
      if (QProcess::startDetached(program, arguments, QDir::homePath())) return true;
    }
  }
  // No list names an installed editor: the desktop's own choice for the file (xdg-open).
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

}  // namespace vokil
