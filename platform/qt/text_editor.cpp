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

// The desktop entries of the default text/plain applications that are installed, in the order
// the lists name them, each once.
QStringList DefaultEditorEntries() {
  QStringList entries;
  for (const QString& folder : ListFolders()) {
    const auto ids = Value(folder + QStringLiteral("/mimeapps.list"),
                           QStringLiteral("Default Applications"), QString::fromLatin1(kMimeType));
    if (!ids) continue;
    for (const QString& id : ids->split(u';', Qt::SkipEmptyParts)) {
      const QString entry = DesktopEntry(id.trimmed());
      if (!entry.isEmpty() && !entries.contains(entry)) entries << entry;
    }
  }
  return entries;
}

// A value of the desktop entry at `path`, empty where it has none.
QString EntryValue(const QString& path, const char* key) {
  return Value(path, QStringLiteral("Desktop Entry"), QString::fromLatin1(key)).value_or(QString());
}

// Whether the desktop entry at `path` can be started at all: not one the user deleted
// (Hidden=true), and its TryExec, where it names one, installed.
bool Startable(const QString& path) {
  if (EntryValue(path, "Hidden") == u"true") return false;
  const QString tryExec = EntryValue(path, "TryExec");
  return tryExec.isEmpty() || !QStandardPaths::findExecutable(tryExec).isEmpty() ||
         (QFileInfo(tryExec).isAbsolute() && QFileInfo(tryExec).isExecutable());
}

EditorEntry ReadEntry(const QString& path) {
  EditorEntry entry;
  entry.path = path;
  entry.exec = EntryValue(path, "Exec");
  entry.name = EntryValue(path, "Name");
  entry.icon = EntryValue(path, "Icon");
  entry.terminal = EntryValue(path, "Terminal") == u"true";
  return entry;
}

// A string value with the escapes that every string of a desktop entry may hold undone: \s a
// space, \n, \t and \r those characters, \\ a backslash; any other backslash stays, for the
// Exec line's own quoting.
QString Unescaped(const QString& value) {
  QString text;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar next = i + 1 < value.size() ? value[i + 1] : QChar();
    if (value[i] != u'\\' || !QStringView(u"sntr\\").contains(next)) {
      text += value[i];
      continue;
    }
    switch (next.unicode()) {
      case u's':
        text += u' ';
        break;
      case u'n':
        text += u'\n';
        break;
      case u't':
        text += u'\t';
        break;
      case u'r':
        text += u'\r';
        break;
      default:
        text += u'\\';
    }
    ++i;
  }
  return text;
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

namespace {

// The file as an URL with every character that is not plain ASCII in its place percent-encoded.
QString FileUrl(const QString& file) {
  return QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded(QUrl::FullyEncoded));
}

// `argument` with its field codes replaced, for an argument that is more than a code of its
// own. `placed` is set when it held a file code; nothing when it held codes and nothing else.
std::optional<QString> Expanded(const QString& argument, const EditorEntry& entry,
                                const QString& file, bool* placed) {
  QString expanded;
  bool coded = false;
  for (qsizetype i = 0; i < argument.size(); ++i) {
    if (argument[i] != u'%' || i + 1 == argument.size()) {
      expanded += argument[i];
      continue;
    }
    const char16_t code = argument[++i].unicode();
    coded = coded || code != u'%';
    switch (code) {
      case u'%':
        expanded += u'%';
        break;
      case u'f':
      case u'F':
        expanded += file;
        *placed = true;
        break;
      case u'u':
      case u'U':
        expanded += FileUrl(file);
        *placed = true;
        break;
      case u'c':
        expanded += entry.name;
        break;
      case u'k':
        expanded += entry.path;
        break;
      default:
        // %i stands for two arguments, never part of one; the deprecated codes (%d, %D, %n,
        // %N, %v, %m) and unknown ones stand for nothing.
        break;
    }
  }
  if (coded && expanded.isEmpty()) return std::nullopt;
  return expanded;
}

}  // namespace

std::optional<QStringList> EditorCommand(const EditorEntry& entry, const QString& file,
                                         const QString& terminal) {
  if (entry.terminal && terminal.isEmpty()) return std::nullopt;
  const std::optional<QStringList> split = SplitExec(Unescaped(entry.exec));
  // The program comes first, and is never a field code.
  if (!split || split->isEmpty() || split->front().startsWith(u'%')) return std::nullopt;
  QStringList command;
  bool placed = false;
  for (const QString& argument : *split) {
    // A list of files (%F, %U) is this one file; a code of its own gives an argument of its
    // own, whatever the file's name holds.
    if (argument == u"%F" || argument == u"%f" || argument == u"%U" || argument == u"%u") {
      const bool url = argument == u"%u" || argument == u"%U";
      command << (url ? FileUrl(file) : file);
      placed = true;
    } else if (argument == u"%i") {
      if (!entry.icon.isEmpty()) command << QStringLiteral("--icon") << entry.icon;
    } else if (const auto expanded = Expanded(argument, entry, file, &placed)) {
      command << *expanded;
    }
  }
  if (command.isEmpty()) return std::nullopt;
  if (!placed) command << file;
  if (entry.terminal) command = QStringList{terminal, QStringLiteral("-e")} + command;
  return command;
}

bool OpenInTextEditor(const QString& file) {
  // An editor that needs a terminal where the desktop has none is passed over: started
  // without one it would run unseen, and the file would seem not to open at all.
  const QString terminal = QStandardPaths::findExecutable(QString::fromLatin1(kTerminalProgram));
  for (const QString& path : DefaultEditorEntries()) {
    if (!Startable(path)) continue;
    const std::optional<QStringList> command = EditorCommand(ReadEntry(path), file, terminal);
    if (!command) continue;
    QStringList arguments = *command;
    const QString program = arguments.takeFirst();
    if (QProcess::startDetached(program, arguments, QDir::homePath())) return true;
  }
  // No list names an editor that starts: the desktop's own choice for the file (xdg-open).
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

}  // namespace vokil
