#include "platform/qt/note_claim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace vokil {
namespace {

namespace fs = std::filesystem;

// How long a later start waits to hand its request to a note that is slow to take it.
constexpr int kAskTimeoutMs = 500;

// The come-forward channel's name in the abstract namespace, which needs no folder: the user,
// the folder's device and inode, and the file's name (hashed, since a name may be longer than an
// address holds). Leads with the NUL that marks an abstract name.
std::string ChannelName(const struct stat& folder, const fs::path& fileName) {
  const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(fileName.native()),
                                                   QCryptographicHash::Sha256)
                              .toHex()
                              .left(32);
  char name[108];
  const int length = std::snprintf(
      name, sizeof name, "%cvokil/%u/%llx/%llx/%s", '\0', static_cast<unsigned>(::getuid()),
      static_cast<unsigned long long>(folder.st_dev),
      static_cast<unsigned long long>(folder.st_ino), hash.constData());
  return std::string(name, static_cast<std::size_t>(length));
}

socklen_t Address(const std::string& name, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, name.data(), name.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
}

// A descriptor, closed at the end of its scope unless released.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Connects to the note that listens under `name`; the connection itself is the request. Never
// blocks: a note whose queue of calls is full, or that does not take the call within the
// timeout, is not waited for.
void AskToComeForward(const std::string& name) {
  const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return;
  sockaddr_un address;
  const socklen_t length = Address(name, &address);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return;
  // The note answers by closing its end once it has taken the call; wait for that a moment,
  // so that it has the request before this start is gone.
  pollfd answer{fd.get(), POLLIN, 0};
  while (::poll(&answer, 1, kAskTimeoutMs) < 0 && errno == EINTR) {
  }
}

// True when the caller on `fd` runs as this user.
bool SameUser(int fd) {
  ucred caller{};
  socklen_t length = sizeof caller;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &caller, &length) == 0 &&
         caller.uid == ::getuid();
}

}  // namespace

NoteClaim::~NoteClaim() {
  notifier_.reset();
  if (listener_ >= 0) ::close(listener_);
  if (folder_ >= 0) ::close(folder_);  // releases the lock
}

bool NoteClaim::Claim(const fs::path& notePath, std::function<void()> comeForward) {
  const fs::path& target = notePath;
  const fs::path folderPath = target.has_parent_path() ? target.parent_path() : fs::path(".");
  Fd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat folderStatus {};
  if (folder.get() < 0 || ::fstat(folder.get(), &folderStatus) != 0) return true;
  const std::string name = ChannelName(folderStatus, target.filename());

  // The lock is on the folder, since the file itself is replaced at every save; the kernel
  // drops it when the process ends, however it ends. It holds across users, runtime folders and
  // sandboxes alike. Two data files that links lead into one folder share its lock, and the
  // later of their notes is refused as a second start is: never two notes on one file.
  int locked;
  while ((locked = ::flock(folder.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked != 0 && errno == EWOULDBLOCK) {
    AskToComeForward(name);
    return false;
  }
  comeForward_ = std::move(comeForward);
  if (locked == 0) {
    folder_ = folder.release();
    Listen(name);
    return true;
  }
  // A file system without such locks: the channel's name, which only one process can hold,
  // keeps at least this user's notes apart.
  if (Listen(name) != EADDRINUSE) return true;
  AskToComeForward(name);
  return false;
}

int NoteClaim::Listen(const std::string& name) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return errno;
  sockaddr_un address;
  const socklen_t length = Address(name, &address);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      ::listen(fd.get(), 8) != 0) {
    return errno;
  }
  listener_ = fd.release();
  notifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { TakeCalls(); });
  return 0;
}

void NoteClaim::TakeCalls() {
  bool called = false;
  for (int fd; (fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
    // Anyone may connect to an abstract name: only this user's starts are obeyed.
    called = called || SameUser(fd);
    ::close(fd);
  }
  if (called && comeForward_) comeForward_();
}

}  // namespace vokil
