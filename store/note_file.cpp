#include "store/note_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "store/note_format.h"

namespace vokil {
namespace {

namespace fs = std::filesystem;

// More links than Linux itself follows (40) means a loop.
constexpr int kMaxLinkHops = 40;

QString Reason(int error) {
  return QString::fromStdString(std::error_code(error, std::generic_category()).message());
}

QString Native(const fs::path& path) { return QFile::decodeName(path.c_str()); }

// An open file descriptor, closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }

  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

  // Closes now and returns close's result, which can report a failed write-back.
  int Close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_ = -1;
};

// A step of saving that failed, with the OS's error number.
struct SaveError {
  QString step;
  int error;
};

NoteFileFailure SystemFailure(NoteFileStep step, const fs::path& path, int error) {
  NoteFileFailure failure;
  failure.step = step;
  failure.path = path;
  failure.systemError = error;
  return failure;
}

[[noreturn]] void FailRead(const fs::path& path, int error) {
  throw NoteFileError(
      SystemFailure(NoteFileStep::kRead, path, error),
      QStringLiteral("Cannot read %1: %2.").arg(DisplayPath(path), Reason(error)).toStdString());
}

QByteArray ReadWholeFile(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) FailRead(path, errno);
  struct stat status {};
  const bool regular = ::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode);
  // One byte more than the size, so that a file read whole meets its end without a resize.
  QByteArray data(regular ? qsizetype(status.st_size) + 1 : 4096, Qt::Uninitialized);
  qsizetype size = 0;
  for (;;) {
    if (size == data.size()) data.resize(data.size() * 2);
    const ssize_t got = ::read(fd.get(), data.data() + size, data.size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      FailRead(path, errno);
    }
    if (got == 0) break;
    size += got;
  }
  data.truncate(size);
  return data;
}

// The file that a save replaces: `path` itself, or the end of its chain of symbolic links, so
// that the links stay links. A dangling link gives its target, which the save creates.
fs::path ResolveLinks(const fs::path& path) {
  fs::path current = path;
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    std::error_code error;
    const fs::path target = fs::read_symlink(current, error);
    if (error) {
      throw SaveError{QStringLiteral("cannot read the symbolic link %1").arg(Native(current)),
                      error.value()};
    }
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  throw SaveError{QStringLiteral("cannot follow the symbolic links"), ELOOP};
}

// A new file next to the one it will replace, removed again unless it was renamed over it.
class TempFile {
 public:
  TempFile(const fs::path& directory, const fs::path& target_name) {
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      path_ = directory / ("." + target_name.string() + ".tmp-" +
                           std::to_string(QRandomGenerator::global()->generate64()));
      // 0666 lets the umask decide, as for any new file; an existing file's mode is copied later.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        fd_.Reset(fd);
        return;
      }
      error = errno;
    }
    throw SaveError{QStringLiteral("cannot create a temporary file in %1").arg(Native(directory)),
                    error};
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (committed_) return;
    fd_.Reset();
    ::unlink(path_.c_str());
  }

  int fd() const { return fd_.get(); }
  const fs::path& path() const { return path_; }

  void Close() {
    if (fd_.Close() != 0) throw SaveError{QStringLiteral("cannot write the data"), errno};
  }

  void RenameOver(const fs::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      throw SaveError{QStringLiteral("cannot replace the file"), errno};
    }
    committed_ = true;
  }

 private:
  fs::path path_;
  Fd fd_;
  bool committed_ = false;
};

// Gives the new file the owner and permissions of the file it replaces, if there is one.
void CopyOwnerAndMode(int fd, const fs::path& target) {
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) {
    if (errno == ENOENT) return;
    throw SaveError{QStringLiteral("cannot read the file's permissions"), errno};
  }
  // The owner goes first, since changing it can clear set-id bits. Only root may give a file
  // away; anyone else's save leaves the new file their own, which is no reason to fail.
  if (::fchown(fd, status.st_uid, status.st_gid) != 0) {
  }
  if (::fchmod(fd, status.st_mode & 07777) != 0) {
    throw SaveError{QStringLiteral("cannot set the file's permissions"), errno};
  }
}

void WriteAll(int fd, QByteArrayView bytes) {
  const char* next = bytes.data();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t done = ::write(fd, next, std::min<qsizetype>(left, qsizetype{1} << 30));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) throw SaveError{QStringLiteral("cannot write the data"), done < 0 ? errno : EIO};
    next += done;
    left -= done;
  }
}

// Makes the rename itself durable. The new file is in place by now, so a failure here is not
// reported: there is nothing left to undo, and the note was saved.
void SyncDirectory(const fs::path& directory) {
  Fd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

void ReplaceFile(const fs::path& path, QByteArrayView bytes) {
  const fs::path target = ResolveLinks(path);
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  TempFile temp(directory, target.filename());
  CopyOwnerAndMode(temp.fd(), target);
  WriteAll(temp.fd(), bytes);
  if (::fsync(temp.fd()) != 0) {
    throw SaveError{QStringLiteral("cannot flush the data to disk"), errno};
  }
  temp.Close();
  temp.RenameOver(target);
  SyncDirectory(directory);
}

}  // namespace

QString DisplayPath(const fs::path& path) { return Native(path); }

fs::path JoinNoteFilePath(const fs::path& directory) {
  const std::string& text = directory.native();
  if (text.empty()) return kNoteFileName;  // the current directory
  if (text.back() == '/' || text.back() == '\\') return text + kNoteFileName;
  const bool backslashes =
      text.find('\\') != std::string::npos && text.find('/') == std::string::npos;
  return text + (backslashes ? '\\' : '/') + kNoteFileName;
}

fs::path NoteFilePath() {
  // The kernel's link names the executable itself, with every symbolic link resolved.
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    throw NoteFileError(SystemFailure(NoteFileStep::kFind, "/proc/self/exe", error.value()),
                        QStringLiteral("Cannot find the program's own file (/proc/self/exe): %1.")
                            .arg(Reason(error.value()))
                            .toStdString());
  }
  return JoinNoteFilePath(executable.parent_path());
}

NoteState ReadNoteFile(const fs::path& path, NoteFileReading* reading) {
  const QByteArray bytes = ReadWholeFile(path);
  try {
    return internal::ParseNoteBytes(bytes, DisplayPath(path), reading);
  } catch (const NoteFileError& error) {
    NoteFileFailure failure = error.failure();
    failure.path = path;
    throw NoteFileError(std::move(failure), error.what());
  }
}

void WriteNoteFile(const fs::path& path, const NoteState& state, NoteEncoding encoding) {
  QByteArray bytes;
  try {
    bytes = internal::FormatNoteBytes(state, DisplayPath(path), encoding);
  } catch (const NoteFileError& error) {
    NoteFileFailure failure = error.failure();
    failure.path = path;
    throw NoteFileError(std::move(failure), error.what());
  }
  try {
    ReplaceFile(path, bytes);
  } catch (const SaveError& failure) {
    throw NoteFileError(SystemFailure(NoteFileStep::kWrite, path, failure.error),
                        QStringLiteral("Cannot save the note to %1: %2 (%3). The file was not "
                                       "changed.")
                            .arg(DisplayPath(path), failure.step, Reason(failure.error))
                            .toStdString());
  }
}

}  // namespace vokil

namespace vokil {

// FIXME: a plain copy for now; it must never replace another file and must be durable.
fs::path KeepCopyOfNoteFile(const fs::path& path, const char* kind) {
  fs::path copy = path;
  copy += std::string(".") + kind;
  std::error_code error;
  fs::copy_file(path, copy, fs::copy_options::none, error);
  if (error) {
    throw NoteFileError(SystemFailure(NoteFileStep::kCopy, path, error.value()),
                        QStringLiteral("Cannot keep a copy of %1: %2.")
                            .arg(DisplayPath(path), Reason(error.value()))
                            .toStdString());
  }
  return copy;
}

fs::path MoveAsideNoteFile(const fs::path& path, const char* kind) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path.native() + "." + kind + "-" + stamp;
  int error = EEXIST;
  for (int attempt = 1; attempt < 1000 && error == EEXIST; ++attempt) {
    const fs::path aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    // A hard link never replaces a file that is there; then the old name goes.
    if (::link(path.c_str(), aside.c_str()) == 0) {
      ::unlink(path.c_str());
      return aside;
    }
    error = errno;
  }
  throw NoteFileError(SystemFailure(NoteFileStep::kWrite, path, error),
                      QStringLiteral("Cannot move %1 aside: %2.")
                          .arg(DisplayPath(path), Reason(error))
                          .toStdString());
}

fs::path KeepOriginalNoteFile(const fs::path& path) {
  return KeepCopyOfNoteFile(path, "undecodable");
}

// FIXME: not done yet.
void RemoveLeftoverTemporaryFiles(const fs::path&) {}

}  // namespace vokil

namespace vokil {

std::optional<NoteFileStamp> StampNoteFile(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  constexpr std::int64_t kNsPerSecond = 1000000000;
  return NoteFileStamp{
      static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
      static_cast<std::int64_t>(status.st_size),
      std::int64_t{status.st_mtim.tv_sec} * kNsPerSecond + status.st_mtim.tv_nsec,
      std::int64_t{status.st_ctim.tv_sec} * kNsPerSecond + status.st_ctim.tv_nsec};
}

}  // namespace vokil
