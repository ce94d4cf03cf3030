#include "platform/note_claim.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

namespace vokil {
namespace {

constexpr int kAskTimeoutMilliseconds = 2000;

// One name per data file and user: the file's absolute path, links in its folder resolved.
QString ClaimName(const QString& notePath) {
  const QFileInfo info(notePath);
  QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  if (folder.isEmpty()) folder = info.absolutePath();
  const QByteArray key = QDir(folder).filePath(info.fileName()).toUtf8();
  const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
  return QStringLiteral("vokil-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash.left(24)));
}

// The user's private runtime folder where there is one, else the temporary folder.
QString ClaimFolder() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

void AskToComeForward(const QString& name) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(kAskTimeoutMilliseconds)) return;
  socket.write("forward\n");
  socket.waitForBytesWritten(kAskTimeoutMilliseconds);
  socket.disconnectFromServer();
}

}  // namespace

bool NoteClaim::Claim(const QString& notePath, std::function<void()> comeForward) {
  const QString name = QDir(ClaimFolder()).filePath(ClaimName(notePath));
  lock_ = std::make_unique<QLockFile>(name + QStringLiteral(".lock"));
  // A lock left by a note that crashed names a process that is gone, and is taken over.
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) {
    const bool heldByAnotherNote = lock_->error() == QLockFile::LockFailedError;
    lock_.reset();
    if (!heldByAnotherNote) return true;  // no lock can be had here: run as a note of its own
    AskToComeForward(name);
    return false;
  }
  comeForward_ = std::move(comeForward);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(name);
  server_->listen(name);
  QObject::connect(server_.get(), &QLocalServer::newConnection, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      comeForward_();
    }
  });
  return true;
}

}  // namespace vokil
