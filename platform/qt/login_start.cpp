#include "platform/qt/login_start.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <string>

#include "core/window/login_start.h"

namespace vokil {
namespace {

std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The autostart entry's path as the system names it; none without a usable home.
std::optional<QString> EntryPath() {
  const std::optional<std::string> path =
      AutostartFile(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString(),
                    qEnvironmentVariable("HOME").toStdString());
  if (!path) return std::nullopt;
  return QFile::decodeName(QByteArray::fromStdString(*path));
}

// This program by its full path: the file the process runs, links resolved.
std::string ThisProgram() { return Bytes(QCoreApplication::applicationFilePath()); }

QString Failed(const QString& path, const QString& reason) {
  const QString detail = reason.isEmpty() ? path : path + u'（' + reason + u'）';
  return QString::fromStdU16String(LoginStartFailedText(detail.toStdU16String()));
}

}  // namespace

bool StartsAtLogin() {
  const std::optional<QString> path = EntryPath();
  if (!path) return false;
  QFile entry(*path);
  if (!entry.open(QIODevice::ReadOnly)) return false;
  // An autostart entry is a few hundred bytes; a larger file is not one the note wrote.
  const QByteArray contents = entry.read(64 * 1024);
  return AutostartStarts(contents.toStdString(), ThisProgram());
}

std::optional<QString> SetStartAtLogin(bool on) {
  const std::optional<QString> path = EntryPath();
  if (!path) {
    return QString::fromStdU16String(
        LoginStartFailedText(u"XDG_CONFIG_HOME と HOME のどちらも絶対パスではありません"));
  }
  if (!on) {
    QFile entry(*path);
    if (entry.exists() && !entry.remove()) return Failed(*path, entry.errorString());
    return std::nullopt;
  }
  const std::optional<std::string> contents = AutostartEntry(ThisProgram());
  if (!contents) return Failed(QCoreApplication::applicationFilePath(), QString());
  if (!QDir().mkpath(QFileInfo(*path).absolutePath())) {
    return Failed(QFileInfo(*path).absolutePath(), QString());
  }
  // Written whole or not at all: the desktop never reads half an entry.
  QSaveFile entry(*path);
  if (!entry.open(QIODevice::WriteOnly) ||
      entry.write(QByteArray::fromStdString(*contents)) != qint64(contents->size()) ||
      !entry.commit()) {
    return Failed(*path, entry.errorString());
  }
  return std::nullopt;
}

}  // namespace vokil
