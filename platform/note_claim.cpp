#include "platform/note_claim.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstring>

namespace vokil {
namespace {

// One name per data file and user: the file's absolute path, links in its folder resolved.
QString ClaimName(const std::filesystem::path& notePath) {
  const QFileInfo info(QFile::decodeName(notePath.c_str()));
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

// An AF_UNIX address for `path`; false when the path is too long for one.
bool Address(const QByteArray& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.size() >= qsizetype(sizeof address->sun_path)) return false;
  std::memcpy(address->sun_path, path.constData(), path.size());
  return true;
}

// Connects to the note that holds the file; the connection itself is the request.
void AskToComeForward(const QByteArray& socketPath) {
  sockaddr_un address;
  if (!Address(socketPath, &address)) return;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
}

}  // namespace

NoteClaim::~NoteClaim() {
  notifier_.reset();
  if (listener_ < 0) return;
  ::close(listener_);
  ::unlink(socketPath_.constData());
}

bool NoteClaim::Claim(const std::filesystem::path& notePath, std::function<void()> comeForward) {
  const QString name = QDir(ClaimFolder()).filePath(ClaimName(notePath));
  const QByteArray socketPath = QFile::encodeName(name + QStringLiteral(".socket"));
  lock_ = std::make_unique<QLockFile>(name + QStringLiteral(".lock"));
  // A lock left by a note that crashed names a process that is gone, and is taken over.
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) {
    const bool heldByAnotherNote = lock_->error() == QLockFile::LockFailedError;
    lock_.reset();
    if (!heldByAnotherNote) return true;  // no lock can be had here: run as a note of its own
    AskToComeForward(socketPath);
    return false;
  }
  comeForward_ = std::move(comeForward);
  Listen(socketPath);
  return true;
}

void NoteClaim::Listen(const QByteArray& socketPath) {
  sockaddr_un address;
  if (!Address(socketPath, &address)) return;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  // The lock is ours, so a socket left at this path is a crashed note's.
  ::unlink(socketPath.constData());
  const mode_t oldMask = ::umask(077);  // only this user may ask
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(oldMask);
  if (!bound || ::listen(fd, 4) != 0) {
    ::close(fd);
    return;
  }
  listener_ = fd;
  socketPath_ = socketPath;
  notifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { TakeCalls(); });
}

void NoteClaim::TakeCalls() {
  bool called = false;
  for (int fd; (fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
    ::close(fd);
    called = true;
  }
  if (called && comeForward_) comeForward_();
}

}  // namespace vokil
