#include "platform/qt/note_claim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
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

// The folder's channel, where a later start on any file of the folder asks which data file the
// note that holds the folder is on. Any user may ask: whoever can open the folder to lock it can
// list its names anyway.
std::string FolderChannelName(const struct stat& folder) {
  char name[108];
  const int length = std::snprintf(name, sizeof name, "%cvokil/folder/%llx/%llx", '\0',
                                   static_cast<unsigned long long>(folder.st_dev),
                                   static_cast<unsigned long long>(folder.st_ino));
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

// Connects to the note that listens under `name`, without blocking; the descriptor, or -1 when
// no note listens there. A note whose queue of calls is full (EAGAIN) listens all the same, but
// cannot be asked now.
int Connect(const std::string& name, bool* listening) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  *listening = false;
  if (fd.get() < 0) return -1;
  sockaddr_un address;
  const socklen_t length = Address(name, &address);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    *listening = errno == EAGAIN;
    return -1;
  }
  *listening = true;
  return fd.release();
}

// Waits a moment for `fd` to be readable or closed by the other end. False on the timeout.
bool AwaitAnswer(int fd) {
  pollfd answer{fd, POLLIN, 0};
  int ready;
  while ((ready = ::poll(&answer, 1, kAskTimeoutMs)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

// Asks the note that listens under `name` to come forward; the connection itself is the
// request. Returns whether a note listens there. Never blocks: a note whose queue of calls is
// full, or that does not take the call within the timeout, is not waited for.
bool AskToComeForward(const std::string& name) {
  bool listening = false;
  const Fd fd(Connect(name, &listening));
  // The note answers by closing its end once it has taken the call; wait for that a moment,
  // so that it has the request before this start is gone.
  if (fd.get() >= 0) AwaitAnswer(fd.get());
  return listening;
}

// Asks the note that holds a folder, on its folder's channel `name`, which data file it holds.
// Fills `holder` and returns true when it answered.
bool AskWhichFile(const std::string& name, ClaimHolder& holder) {
  bool listening = false;
  const Fd fd(Connect(name, &listening));
  if (fd.get() < 0) return false;
  ucred peer{};
  socklen_t peerLength = sizeof peer;
  // The kernel tells who listens: the note's own word is not needed for its process.
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) == 0) {
    holder.processId = peer.pid;
  }
  std::string answer;
  char buffer[4096];
  constexpr std::size_t kLongestAnswer = 64 * 1024;
  while (answer.size() < kLongestAnswer && AwaitAnswer(fd.get())) {
    const ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  if (answer.empty()) return false;
  holder.noteFile = std::filesystem::path(answer);
  return true;
}

// The process that holds the whole-file lock on `folder`, as /proc/locks lists it; 0 when it
// cannot be found there.
std::int64_t LockHolder(const struct stat& folder) {
  std::ifstream locks("/proc/locks");
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(folder.st_dev),
                minor(folder.st_dev), static_cast<unsigned long long>(folder.st_ino));
  for (std::string line; std::getline(locks, line);) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after the
    // number.
    std::istringstream fields(line);
    std::string number, kind, mode, access, where;
    std::int64_t process = 0;
    if (!(fields >> number >> kind >> mode >> access >> process >> where)) continue;
    if (kind == "FLOCK" && where == wanted) return process;
  }
  return 0;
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
  answerNotifier_.reset();
  if (listener_ >= 0) ::close(listener_);
  if (answerer_ >= 0) ::close(answerer_);
  if (folder_ >= 0) ::close(folder_);  // releases the lock
}

ClaimResult NoteClaim::Claim(const fs::path& notePath, std::function<void()> comeForward,
                             ClaimHolder& holder) {
  const fs::path& target = notePath;
  const fs::path folderPath = target.has_parent_path() ? target.parent_path() : fs::path(".");
  Fd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat folderStatus {};
  if (folder.get() < 0 || ::fstat(folder.get(), &folderStatus) != 0) {
    return ClaimResult::Unavailable;
  }
  const std::string name = ChannelName(folderStatus, target.filename());

  // The lock is on the folder, since the file itself is replaced at every save; the kernel
  // drops it when the process ends, however it ends. It holds across users, runtime folders and
  // sandboxes alike. Two data files that links lead into one folder share its lock, and the
  // later of their notes is refused: never two notes on one file, whichever link leads there.
  int locked;
  while ((locked = ::flock(folder.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked != 0 && errno == EWOULDBLOCK) {
    // This user's note on this very file listens under the file's own name.
    if (AskToComeForward(name)) return ClaimResult::HeldForThisFile;
    ClaimHolder found;
    if (AskWhichFile(FolderChannelName(folderStatus), found) &&
        found.noteFile.filename() == target.filename()) {
      return ClaimResult::HeldForThisFile;  // another user's note on this file
    }
    // Another file, or a holder that does not say which: the kernel still knows who it is.
    if (found.processId == 0) found.processId = LockHolder(folderStatus);
    holder = std::move(found);
    return ClaimResult::FolderHeldForAnotherFile;
  }
  comeForward_ = std::move(comeForward);
  if (locked == 0) {
    folder_ = folder.release();
    Listen(name, listener_, notifier_, &NoteClaim::TakeCalls);
    answer_ = target.native();
    Listen(FolderChannelName(folderStatus), answerer_, answerNotifier_, &NoteClaim::AnswerCalls);
    return ClaimResult::Claimed;
  }
  // A file system without such locks: the channel's name, which only one process can hold,
  // keeps at least this user's notes on one file apart.
  const int listened = Listen(name, listener_, notifier_, &NoteClaim::TakeCalls);
  if (listened == 0) return ClaimResult::Claimed;
  if (listened != EADDRINUSE) return ClaimResult::Unavailable;
  AskToComeForward(name);
  return ClaimResult::HeldForThisFile;
}

int NoteClaim::Listen(const std::string& name, int& listener,
                      std::unique_ptr<QSocketNotifier>& notifier, void (NoteClaim::*ready)()) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return errno;
  sockaddr_un address;
  const socklen_t length = Address(name, &address);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      ::listen(fd.get(), 8) != 0) {
    return errno;
  }
  listener = fd.release();
  notifier = std::make_unique<QSocketNotifier>(listener, QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated,
                   [this, ready] { (this->*ready)(); });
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

void NoteClaim::AnswerCalls() {
  for (int fd; (fd = ::accept4(answerer_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
    // A path fits in a new connection's buffer whole, so the answer never waits on the caller.
    (void)::send(fd, answer_.data(), answer_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
  }
}

}  // namespace vokil
