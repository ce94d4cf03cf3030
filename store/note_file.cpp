#include "store/note_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>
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
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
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

// A step of saving that failed, with the OS's error number (0 when the step and the problem
// say it all).
struct SaveError {
  QString step;
  int error;
  NoteFileProblem problem = NoteFileProblem::kSystem;
};

NoteFileFailure Failure(NoteFileProblem problem, NoteFileStep step, const fs::path& path,
                        int error = 0) {
  NoteFileFailure failure;
  failure.problem = problem;
  failure.step = step;
  failure.path = path;
  failure.systemError = error;
  return failure;
}

QString Described(const SaveError& failure) {
  if (failure.error == 0) return failure.step;
  return QStringLiteral("%1 (%2)").arg(failure.step, Reason(failure.error));
}

[[noreturn]] void FailRead(const fs::path& path, int error) {
  throw NoteFileError(
      Failure(NoteFileProblem::kSystem, NoteFileStep::kRead, path, error),
      QStringLiteral("Cannot read %1: %2.").arg(DisplayPath(path), Reason(error)).toStdString());
}

// What a file that is not a regular file is, for a message.
QString KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return QStringLiteral("a folder (%1)").arg(Reason(EISDIR));
  if (S_ISFIFO(mode)) return QStringLiteral("a named pipe (FIFO)");
  if (S_ISCHR(mode)) return QStringLiteral("a character device");
  if (S_ISBLK(mode)) return QStringLiteral("a block device");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  return QStringLiteral("a special file");
}

QString NotRegular(mode_t mode) {
  return QStringLiteral("it is not a regular file but %1").arg(KindOf(mode));
}

[[noreturn]] void FailTooLarge(const fs::path& path, std::int64_t size) {
  NoteFileFailure failure = Failure(NoteFileProblem::kTooLarge, NoteFileStep::kRead, path);
  failure.size = size;
  throw NoteFileError(std::move(failure), QStringLiteral("Cannot read %1: the file is %2 bytes long, more than the %3 "
                                     "bytes (256 MiB) a data file may hold.")
                          .arg(DisplayPath(path), QString::number(size),
                               QString::number(kLargestNoteFile))
                          .toStdString());
}

// Opens without waiting (a FIFO with no writer would block open() itself) and refuses anything but
// a regular file, so that neither a pipe nor a device such as /dev/zero is read.
[[noreturn]] void FailNotRegular(const fs::path& path, mode_t mode) {
  throw NoteFileError(
      Failure(NoteFileProblem::kNotRegularFile, NoteFileStep::kRead, path),
      QStringLiteral("Cannot read %1: %2.").arg(DisplayPath(path), NotRegular(mode)).toStdString());
}

Fd OpenRegularForReading(const fs::path& path, struct stat* status) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    // A socket cannot be opened at all (ENXIO): say what it is rather than the system's riddle.
    if (::stat(path.c_str(), status) == 0 && !S_ISREG(status->st_mode)) {
      FailNotRegular(path, status->st_mode);
    }
    FailRead(path, error);
  }
  if (::fstat(fd.get(), status) != 0) FailRead(path, errno);
  if (!S_ISREG(status->st_mode)) FailNotRegular(path, status->st_mode);
  if (status->st_size > kLargestNoteFile) FailTooLarge(path, status->st_size);
  return fd;
}

QByteArray ReadWholeFile(const fs::path& path) {
  struct stat status {};
  const Fd fd = OpenRegularForReading(path, &status);
  // One byte more than the size, so that a file read whole meets its end without a resize.
  QByteArray data(qsizetype(status.st_size) + 1, Qt::Uninitialized);
  qsizetype size = 0;
  for (;;) {
    if (size == data.size()) {  // the file grew while it was read
      if (size > kLargestNoteFile) FailTooLarge(path, size);
      data.resize(std::min<qsizetype>(data.size() * 2, kLargestNoteFile + 1));
    }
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

// Where a save puts the file: the folder opened once, and the name in it. Every step is taken
// relative to the folder, so that a path longer than the system takes whole still works, and a
// name of any bytes is used as it is.
struct Place {
  Fd folder;
  bool folder_readable = false;  // opened for reading, so that it can be flushed
  fs::path folder_path;          // for messages and for the paths handed back
  fs::path name;
  bool exists = false;
  struct stat status {};  // of the file itself, when it exists; never of a link
};

void OpenFolder(Place& place, int relative_to, const fs::path& folder) {
  const char* name = folder.empty() ? "." : folder.c_str();
  int fd = ::openat(relative_to, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  place.folder_readable = fd >= 0;
  // A folder that may be written and entered but not listed is still a place to save in.
  if (fd < 0 && errno == EACCES) fd = ::openat(relative_to, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    throw SaveError{QStringLiteral("cannot open the folder %1").arg(Native(place.folder_path)),
                    errno};
  }
  place.folder.Reset(fd);
}

fs::path ReadLinkAt(int folder, const fs::path& name, off_t size_hint) {
  std::string target(std::max<off_t>(size_hint, 255) + 1, '\0');
  for (;;) {
    const ssize_t size = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (size < 0) throw SaveError{QStringLiteral("cannot read the symbolic link"), errno};
    if (std::size_t(size) < target.size()) return target.substr(0, size);
    target.resize(target.size() * 2);
  }
}

// The file that a save replaces: `path` itself, or the end of its chain of symbolic links, so
// that the links stay links. A dangling link gives its target, which the save creates.
Place ResolveLinks(const fs::path& path) {
  Place place;
  place.folder_path = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // A name that ends in a separator, or a link to "/", names a folder: "." finds it.
  place.name = path.has_filename() ? path.filename() : fs::path(".");
  OpenFolder(place, AT_FDCWD, place.folder_path);
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    if (::fstatat(place.folder.get(), place.name.c_str(), &place.status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return place;
      throw SaveError{QStringLiteral("cannot look at the file"), errno};
    }
    if (!S_ISLNK(place.status.st_mode)) {
      place.exists = true;
      return place;
    }
    const fs::path target = ReadLinkAt(place.folder.get(), place.name, place.status.st_size);
    const fs::path folder = target.parent_path();
    if (target.is_absolute()) {
      place.folder_path = folder;
      OpenFolder(place, AT_FDCWD, folder);
    } else if (!folder.empty()) {
      place.folder_path /= folder;
      OpenFolder(place, place.folder.get(), folder);
    }
    place.name = target.has_filename() ? target.filename() : fs::path(".");
  }
  throw SaveError{QStringLiteral("cannot follow the symbolic links"), ELOOP};
}

// A save replaces only a regular file that the user left writable: never a device, a pipe, a
// socket or a folder that a link leads to, and never a file made read-only on purpose. Root
// passes every permission test, so a file without any write bit counts as read-only too.
void RefuseWhatMustNotBeReplaced(const Place& place) {
  if (!place.exists) return;
  if (!S_ISREG(place.status.st_mode)) {
    throw SaveError{NotRegular(place.status.st_mode), 0, NoteFileProblem::kNotRegularFile};
  }
  const bool unwritable =
      ::faccessat(place.folder.get(), place.name.c_str(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM || errno == EROFS);
  if (unwritable || (place.status.st_mode & 0222) == 0) {
    throw SaveError{QStringLiteral("the file is read-only"), unwritable ? errno : EACCES,
                    NoteFileProblem::kReadOnly};
  }
}

// The names a save's temporary files take beside the file: ".<name>.tmp-<digits>".
std::string TempPrefix(const fs::path& name) { return "." + name.native() + ".tmp-"; }

std::string TempName(const fs::path& name) {
  return TempPrefix(name) + std::to_string(QRandomGenerator::global()->generate64());
}

// Whether open(O_TMPFILE) failed only because the kernel or the file system has no unnamed files.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Gives the unnamed file `fd` the name `name` in `folder`; false (errno set) when it cannot.
bool LinkUnnamed(int fd, int folder, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;  // /proc is not mounted: ask for the file by its descriptor
  return ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0;
}

// The new file of a save, in the folder of the file it will replace. Where the file system allows
// it the file has no name until it is whole, so that a save killed on the way leaves nothing
// behind; elsewhere it has a temporary name from the start. Removed again unless it was renamed
// over the old file.
class TempFile {
 public:
  explicit TempFile(const Place& place) : place_(place) {
    // 0666 lets the umask decide, as for any new file; an existing file's mode is copied later.
    const int fd = ::openat(place.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_.Reset(fd);
      return;
    }
    if (!NoUnnamedFiles(errno)) Fail(errno);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      const std::string name = TempName(place.name);
      const int named =
          ::openat(place.folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (named >= 0) {
        fd_.Reset(named);
        name_ = name;
        return;
      }
      error = errno;
    }
    Fail(error);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    fd_.Reset();
    if (!committed_ && !name_.empty()) ::unlinkat(place_.folder.get(), name_.c_str(), 0);
  }

  int fd() const { return fd_.get(); }

  // Names the file (if it has no name yet), closes it and renames it over the old file.
  void RenameOver() {
    if (name_.empty()) LinkIn();
    if (fd_.Close() != 0) throw SaveError{QStringLiteral("cannot write the data"), errno};
    const int folder = place_.folder.get();
    if (::renameat(folder, name_.c_str(), folder, place_.name.c_str()) != 0) {
      throw SaveError{QStringLiteral("cannot replace the file"), errno};
    }
    committed_ = true;
  }

 private:
  [[noreturn]] void Fail(int error) const {
    throw SaveError{
        QStringLiteral("cannot create a temporary file in %1").arg(Native(place_.folder_path)),
        error};
  }

  void LinkIn() {
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      const std::string name = TempName(place_.name);
      if (LinkUnnamed(fd_.get(), place_.folder.get(), name)) {
        name_ = name;
        return;
      }
      error = errno;
    }
    throw SaveError{QStringLiteral("cannot give the new file a name in %1")
                        .arg(Native(place_.folder_path)),
                    error};
  }

  const Place& place_;
  Fd fd_;
  std::string name_;  // empty while the file has no name
  bool committed_ = false;
};

// Gives the new file the owner and permissions of the file it replaces, if there is one.
void CopyOwnerAndMode(int fd, const Place& place) {
  if (!place.exists) return;
  // The owner goes first, since changing it can clear set-id bits. Only root may give a file
  // away; anyone else's save leaves the new file their own, which is no reason to fail.
  if (::fchown(fd, place.status.st_uid, place.status.st_gid) != 0) {
  }
  if (::fchmod(fd, place.status.st_mode & 07777) != 0) {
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

// Makes a new name in the folder durable. The file is in place by now, so a failure here is not
// reported: there is nothing left to undo, and the note was saved.
void SyncFolder(const Place& place) {
  if (place.folder_readable) ::fsync(place.folder.get());
}

void ReplaceFile(const fs::path& path, QByteArrayView bytes) {
  const Place place = ResolveLinks(path);
  RefuseWhatMustNotBeReplaced(place);
  TempFile temp(place);
  CopyOwnerAndMode(temp.fd(), place);
  WriteAll(temp.fd(), bytes);
  if (::fsync(temp.fd()) != 0) {
    throw SaveError{QStringLiteral("cannot flush the data to disk"), errno};
  }
  temp.RenameOver();
  SyncFolder(place);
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
    throw NoteFileError(Failure(NoteFileProblem::kSystem, NoteFileStep::kFind, "/proc/self/exe",
                                error.value()),
                        QStringLiteral("Cannot find the program's own file (/proc/self/exe): %1.")
                            .arg(Reason(error.value()))
                            .toStdString());
  }
  return JoinNoteFilePath(executable.parent_path());
}

NoteState ReadNoteFile(const fs::path& path, NoteFileReading* reading) {
  try {
    return internal::ParseNoteBytes(ReadWholeFile(path), DisplayPath(path), reading);
  } catch (const NoteFileError& error) {
    if (!error.failure().path.empty()) throw;
    NoteFileFailure failure = error.failure();  // the bytes' own failure: name the file
    failure.path = path;
    throw NoteFileError(std::move(failure), error.what());
  } catch (const std::bad_alloc&) {
    throw NoteFileError(Failure(NoteFileProblem::kSystem, NoteFileStep::kRead, path, ENOMEM),
                        QStringLiteral("Cannot read %1: there is not enough memory to read and "
                                       "decode the note.")
                            .arg(DisplayPath(path))
                            .toStdString());
  }
}

namespace {

// A save's failure as the store reports it.
NoteFileError SaveFailure(NoteFileStep step, const fs::path& path, const SaveError& failure,
                          const QString& message) {
  return NoteFileError(Failure(failure.problem, step, path, failure.error),
                       message.toStdString());
}

}  // namespace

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
    throw SaveFailure(
        NoteFileStep::kWrite, path, failure,
        QStringLiteral("Cannot save the note to %1: %2. The file was not changed.")
            .arg(DisplayPath(path), Described(failure)));
  }
}

namespace {

// "<name>.<kind>-YYYYMMDD-HHMMSS" for the local time now.
std::string KeptName(const fs::path& name, const char* kind) {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  char stamp[32] = "00000000-000000";
  if (::localtime_r(&now, &local) != nullptr) {
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  }
  return name.native() + "." + kind + "-" + stamp;
}

void CopyAll(int from, int to) {
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw SaveError{QStringLiteral("cannot read the file"), errno};
    if (got == 0) return;
    WriteAll(to, QByteArrayView(buffer.data(), got));
  }
}

// A copy kept beside the data file: an unnamed file that gets its name only once it is
// whole (so that nothing half-copied ever has the name), or where the file system has no unnamed
// files, a file created under its name and removed again on failure.
class KeptCopy {
 public:
  KeptCopy(const Place& place, const char* kind) : place_(place), kind_(kind) {
    const int fd = ::openat(place.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      fd_.Reset(fd);
      return;
    }
    if (!NoUnnamedFiles(errno)) Fail(errno);
    for (int number = 1;; ++number) {
      const int named = Create(Candidate(number));
      if (named >= 0) {
        fd_.Reset(named);
        return;
      }
      if (errno != EEXIST || number >= kMaxNumber) Fail(errno);
    }
  }
  KeptCopy(const KeptCopy&) = delete;
  KeptCopy& operator=(const KeptCopy&) = delete;
  ~KeptCopy() {
    fd_.Reset();
    if (!done_ && !name_.empty()) ::unlinkat(place_.folder.get(), name_.c_str(), 0);
  }

  int fd() const { return fd_.get(); }

  // Gives the copy its name (the first free one) and closes it; returns the name.
  std::string Finish() {
    if (name_.empty()) {
      for (int number = 1;; ++number) {
        if (LinkUnnamed(fd_.get(), place_.folder.get(), Candidate(number))) {
          name_ = Candidate(number);
          break;
        }
        if (errno != EEXIST || number >= kMaxNumber) Fail(errno);
      }
    }
    if (fd_.Close() != 0) throw SaveError{QStringLiteral("cannot write the copy"), errno};
    done_ = true;
    return name_;
  }

 private:
  static constexpr int kMaxNumber = 1000;

  std::string Candidate(int number) {
    if (base_.empty()) base_ = KeptName(place_.name, kind_);
    return number == 1 ? base_ : base_ + "-" + std::to_string(number);
  }

  int Create(const std::string& name) {
    const int fd = ::openat(place_.folder.get(), name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) name_ = name;
    return fd;
  }

  [[noreturn]] void Fail(int error) const {
    throw SaveError{QStringLiteral("cannot create the copy in %1").arg(Native(place_.folder_path)),
                    error};
  }

  const Place& place_;
  const char* kind_;
  Fd fd_;
  std::string base_;
  std::string name_;  // empty while the copy has no name
  bool done_ = false;
};

fs::path KeepCopy(const fs::path& path, const char* kind) {
  const Place place = ResolveLinks(path);
  Fd original(::openat(place.folder.get(), place.name.c_str(),
                       O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (original.get() < 0 || ::fstat(original.get(), &status) != 0) {
    throw SaveError{QStringLiteral("cannot open the file"), errno};
  }
  if (!S_ISREG(status.st_mode)) {
    throw SaveError{NotRegular(status.st_mode), 0, NoteFileProblem::kNotRegularFile};
  }
  KeptCopy copy(place, kind);
  // The copy may be read by whoever may read the original, and by nobody else.
  if (::fchmod(copy.fd(), status.st_mode & 0666) != 0) {
    throw SaveError{QStringLiteral("cannot set the copy's permissions"), errno};
  }
  CopyAll(original.get(), copy.fd());
  if (::fsync(copy.fd()) != 0) throw SaveError{QStringLiteral("cannot flush the copy"), errno};
  const std::string name = copy.Finish();
  SyncFolder(place);
  return place.folder_path / name;
}

// Gives the file a new name beside it, the first free one that KeptCopy would take: a hard
// link never replaces a file that is there, and then the old name goes.
fs::path MoveAside(const fs::path& path, const char* kind) {
  const Place place = ResolveLinks(path);
  if (!place.exists) throw SaveError{QStringLiteral("cannot find the file"), ENOENT};
  const std::string base = KeptName(place.name, kind);
  constexpr int kMaxNumber = 1000;
  for (int number = 1;; ++number) {
    const std::string name = number == 1 ? base : base + "-" + std::to_string(number);
    const int folder = place.folder.get();
    if (::linkat(folder, place.name.c_str(), folder, name.c_str(), 0) == 0) {
      ::unlinkat(folder, place.name.c_str(), 0);
      SyncFolder(place);
      return place.folder_path / name;
    }
    if (errno != EEXIST || number >= kMaxNumber) {
      throw SaveError{QStringLiteral("cannot give the file a new name"), errno};
    }
  }
}

// Whether `entry` is a name a save of the file `name` gives its temporary files.
bool IsTempName(std::string_view entry, const std::string& prefix) {
  if (entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix) return false;
  const std::string_view digits = entry.substr(prefix.size());
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void RemoveLeftovers(const fs::path& path) {
  const Place place = ResolveLinks(path);
  const int fd = ::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(fd), ::closedir);
  if (!folder) {
    ::close(fd);
    return;
  }
  const std::string prefix = TempPrefix(place.name);
  while (const dirent* entry = ::readdir(folder.get())) {
    if (!IsTempName(entry->d_name, prefix)) continue;
    struct stat status {};
    if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode)) {
      ::unlinkat(fd, entry->d_name, 0);
    }
  }
}

}  // namespace

fs::path KeepCopyOfNoteFile(const fs::path& path, const char* kind) {
  try {
    return KeepCopy(path, kind);
  } catch (const SaveError& failure) {
    throw SaveFailure(NoteFileStep::kCopy, path, failure,
                      QStringLiteral("Cannot keep a copy of %1: %2. The file was not changed.")
                          .arg(DisplayPath(path), Described(failure)));
  }
}

fs::path MoveAsideNoteFile(const fs::path& path, const char* kind) {
  try {
    return MoveAside(path, kind);
  } catch (const SaveError& failure) {
    throw SaveFailure(NoteFileStep::kWrite, path, failure,
                      QStringLiteral("Cannot move %1 aside: %2.")
                          .arg(DisplayPath(path), Described(failure)));
  }
}

fs::path ResolveNoteFile(const fs::path& path) {
  try {
    const Place place = ResolveLinks(path);
    return place.folder_path / place.name;
  } catch (const SaveError&) {
    return path;  // the save reports why, when it comes to it
  }
}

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

void RemoveLeftoverTemporaryFiles(const fs::path& path) {
  try {
    RemoveLeftovers(path);
  } catch (const SaveError&) {
    // Leftovers that cannot be found now are looked for again at the next start.
  }
}

}  // namespace vokil
