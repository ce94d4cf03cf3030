// The store's files on Linux (and other POSIX systems with Linux's O_TMPFILE, /proc and
// *at() calls): every step relative to an open folder, so that a path longer than the system
// takes whole still works and a name of any bytes is used as it is. Only the system calls are
// here; the names, limits, loops and failures are file_system.cpp's.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/store/file_system.h"
#include "core/store/utf8.h"

namespace vokil::internal {
namespace {

namespace fs = std::filesystem;

// A path as a message shows it.
std::string Shown(const fs::path& path) { return EncodeUtf8(DisplayPath(path)); }

FileKind KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISFIFO(mode)) return FileKind::kPipe;
  if (S_ISCHR(mode)) return FileKind::kCharacterDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

FileSystemError NotRegular(mode_t mode) { return internal::NotRegular(KindOf(mode)); }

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

// Opens without waiting (a FIFO with no writer would block open() itself) and refuses anything
// but a regular file, so that neither a pipe nor a device such as /dev/zero is read.
Fd OpenRegularForReading(const fs::path& path, struct stat* status) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    // A socket cannot be opened at all (ENXIO): say what it is rather than the system's riddle.
    if (::stat(path.c_str(), status) == 0 && !S_ISREG(status->st_mode)) {
      throw NotRegular(status->st_mode);
    }
    throw Failed({}, error);
  }
  if (::fstat(fd.get(), status) != 0) throw Failed({}, errno);
  if (!S_ISREG(status->st_mode)) throw NotRegular(status->st_mode);
  return fd;
}

// Opens `path` itself without waiting and without following a link at its end, and refuses a
// link, a regular file that has other names too (a hard link, which may be any file of the same
// file system) and anything but a regular file: what others leave beside the data file must
// not lead the note to a file elsewhere.
Fd OpenUnlinkedForReading(const fs::path& path, struct stat* status) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) {
    const int error = errno;
    if (::lstat(path.c_str(), status) == 0) {
      if (S_ISLNK(status->st_mode)) throw Linked();
      if (!S_ISREG(status->st_mode)) throw NotRegular(status->st_mode);
    }
    throw Failed({}, error);
  }
  if (::fstat(fd.get(), status) != 0) throw Failed({}, errno);
  if (!S_ISREG(status->st_mode)) throw NotRegular(status->st_mode);
  if (status->st_nlink > 1) throw Linked();
  return fd;
}

// A reader of `fd` for the shared loops; a failed read throws `step` with the error.
ReadPiece Reader(int fd, std::string step) {
  return [fd, step = std::move(step)](char* buffer, std::size_t size) {
    for (;;) {
      const ssize_t got = ::read(fd, buffer, size);
      if (got >= 0) return std::size_t(got);
      if (errno != EINTR) throw Failed(step, errno);
    }
  };
}

WritePiece Writer(int fd) {
  return [fd](const char* bytes, std::size_t size) {
    for (;;) {
      const ssize_t done = ::write(fd, bytes, size);
      if (done >= 0) return std::size_t(done);
      if (errno != EINTR) throw Failed("cannot write the data", errno);
    }
  };
}

}  // namespace

void ReadRegularFile(const fs::path& path,
                     const std::function<void(std::int64_t size, const ReadPiece& read)>& use) {
  struct stat status {};
  const Fd fd = OpenRegularForReading(path, &status);
  use(status.st_size, Reader(fd.get(), {}));
}

std::string ReadWholeUnlinkedFile(const fs::path& path) {
  struct stat status {};
  const Fd fd = OpenUnlinkedForReading(path, &status);
  return ReadAll(status.st_size, Reader(fd.get(), {}));
}

void CheckUnlinkedFile(const fs::path& path) {
  struct stat status {};
  OpenUnlinkedForReading(path, &status);
}

namespace {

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
    throw Failed("cannot open the folder " + Shown(place.folder_path), errno);
  }
  place.folder.Reset(fd);
}

fs::path ReadLinkAt(int folder, const fs::path& name, off_t size_hint) {
  std::string target(std::max<off_t>(size_hint, 255) + 1, '\0');
  for (;;) {
    const ssize_t size = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (size < 0) throw Failed("cannot read the symbolic link", errno);
    if (std::size_t(size) < target.size()) return target.substr(0, size);
    target.resize(target.size() * 2);
  }
}

// The file that a save replaces: `path` itself, or the end of its chain of symbolic links, so
// that the links stay links. A dangling link gives its target, which the save creates.
Place FindPlace(const fs::path& path) {
  Place place;
  place.folder_path = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // A name that ends in a separator, or a link to "/", names a folder: "." finds it.
  place.name = path.has_filename() ? path.filename() : fs::path(".");
  OpenFolder(place, AT_FDCWD, place.folder_path);
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    const int at = place.folder.get();  // the folder the name is in
    if (::fstatat(at, place.name.c_str(), &place.status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return place;
      throw Failed("cannot look at the file", errno);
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
  throw Failed("cannot follow the symbolic links", ELOOP);
}

// A save replaces only a regular file that the user left writable: never a device, a pipe, a
// socket or a folder that a link leads to, and never a file made read-only on purpose. Root
// passes every permission test, so a file without any write bit counts as read-only too.
void RefuseWhatMustNotBeReplaced(const Place& place) {
  if (!place.exists) return;
  if (!S_ISREG(place.status.st_mode)) {
    throw NotRegular(place.status.st_mode);
  }
  const bool unwritable =
      ::faccessat(place.folder.get(), place.name.c_str(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM || errno == EROFS);
  if (unwritable || (place.status.st_mode & 0222) == 0) throw ReadOnly(unwritable ? errno : EACCES);
}

// Whether `error`, from making a new file or name in a folder, is the folder's refusal: no
// permission to write it, or a file system mounted read-only.
bool RefusesNewFiles(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// A new file that cannot be made in the folder of `place`: `step` with the error, or the folder's
// own fault when it refuses new files.
FileSystemError CannotMakeIn(const Place& place, std::string step, int error) {
  return internal::CannotMakeIn(place.folder_path, std::move(step), error, RefusesNewFiles(error));
}

// The errno of the last call, for a TakeName: 0 when `done`.
int TakeResult(bool done) { return done ? 0 : errno; }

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
    if (!NoUnnamedFiles(errno)) throw Failure(errno);
    name_ = TakeTempName(
        place.name,
        [this](const NativeName& name) {
          fd_.Reset(::openat(place_.folder.get(), name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
          return TakeResult(fd_.get() >= 0);
        },
        [this](int error) { return Failure(error); });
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
    if (fd_.Close() != 0) throw Failed("cannot write the data", errno);
    const int folder = place_.folder.get();
    if (::renameat(folder, name_.c_str(), folder, place_.name.c_str()) != 0) {
      throw Failed("cannot replace the file", errno);
    }
    committed_ = true;
  }

 private:
  FileSystemError Failure(int error) const {
    return CannotMakeIn(place_, "cannot create a temporary file in " + Shown(place_.folder_path),
                        error);
  }

  void LinkIn() {
    name_ = TakeTempName(
        place_.name,
        [this](const NativeName& name) {
          return TakeResult(LinkUnnamed(fd_.get(), place_.folder.get(), name));
        },
        [this](int error) {
          return CannotMakeIn(
              place_, "cannot give the new file a name in " + Shown(place_.folder_path), error);
        });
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
    throw Failed("cannot set the file's permissions", errno);
  }
}

// Makes a new name in the folder durable. The file is in place by now, so a failure here is not
// reported: there is nothing left to undo, and the note was saved.
void SyncFolder(const Place& place) {
  if (place.folder_readable) ::fsync(place.folder.get());
}

// A copy kept beside the data file: an unnamed file that gets its name only once it is
// whole (so that nothing half-copied ever has the name), or where the file system has no unnamed
// files, a file created under its name and removed again on failure.
class KeptCopy {
 public:
  KeptCopy(const Place& place, std::string_view suffix) : place_(place), suffix_(suffix) {
    const int fd = ::openat(place.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      fd_.Reset(fd);
      return;
    }
    if (!NoUnnamedFiles(errno)) throw Failure(errno);
    name_ = TakeName([this](const NativeName& name) {
      fd_.Reset(::openat(place_.folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                         0600));
      return TakeResult(fd_.get() >= 0);
    });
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
      name_ = TakeName([this](const NativeName& name) {
        return TakeResult(LinkUnnamed(fd_.get(), place_.folder.get(), name));
      });
    }
    if (fd_.Close() != 0) throw Failed("cannot write the copy", errno);
    done_ = true;
    return name_;
  }

 private:
  NativeName TakeName(const internal::TakeName& take) const {
    return TakeKeptName(place_.name, suffix_, take, [this](int error) { return Failure(error); });
  }

  FileSystemError Failure(int error) const {
    return CannotMakeIn(place_, "cannot create the copy in " + Shown(place_.folder_path), error);
  }

  const Place& place_;
  Fd fd_;
  std::string_view suffix_;
  std::string name_;  // empty while the copy has no name
  bool done_ = false;
};

}  // namespace

fs::path KeepCopy(const fs::path& path, std::string_view suffix) {
  const Place place = FindPlace(path);
  Fd original(::openat(place.folder.get(), place.name.c_str(),
                       O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (original.get() < 0 || ::fstat(original.get(), &status) != 0) {
    throw Failed("cannot open the file", errno);
  }
  if (!S_ISREG(status.st_mode)) {
    throw NotRegular(status.st_mode);
  }
  KeptCopy copy(place, suffix);
  // The copy may be read by whoever may read the original, and by nobody else.
  if (::fchmod(copy.fd(), status.st_mode & 0666) != 0) {
    throw Failed("cannot set the copy's permissions", errno);
  }
  CopyAll(Reader(original.get(), "cannot read the file"), Writer(copy.fd()));
  if (::fsync(copy.fd()) != 0) throw Failed("cannot flush the copy", errno);
  const std::string name = copy.Finish();
  SyncFolder(place);
  return place.folder_path / name;
}

// Gives the file a new name beside it, the first free one that KeptCopy would take: a hard
// link never replaces a file that is there, and then the old name goes.
fs::path MoveAside(const fs::path& path, std::string_view suffix) {
  const Place place = FindPlace(path);
  if (!place.exists) throw Failed("cannot find the file", ENOENT);
  const int folder = place.folder.get();
  const NativeName name = TakeKeptName(
      place.name, suffix,
      [&](const NativeName& candidate) {
        return TakeResult(::linkat(folder, place.name.c_str(), folder, candidate.c_str(), 0) == 0);
      },
      [](int error) { return Failed("cannot give the file a new name", error); });
  ::unlinkat(folder, place.name.c_str(), 0);
  SyncFolder(place);
  return place.folder_path / name;
}

std::uint64_t RandomNumber() {
  // The kernel's random source, or where that fails, a new seed of the library's.
  std::uint64_t number = 0;
  if (::getrandom(&number, sizeof number, GRND_NONBLOCK) == ssize_t(sizeof number)) return number;
  std::random_device device;
  return std::uint64_t{device()} << 32 | device();
}

void RemoveTempFiles(const fs::path& path) {
  const Place place = FindPlace(path);
  const int fd = ::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(fd), ::closedir);
  if (!folder) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(folder.get())) {
    if (!IsTempName(entry->d_name, place.name)) continue;
    struct stat status {};
    if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode)) {
      ::unlinkat(fd, entry->d_name, 0);
    }
  }
}

namespace {

// A save's new file as the bytes for it come.
class NewFile final : public ByteSink {
 public:
  explicit NewFile(int fd) : fd_(fd) {}
  void Append(std::string_view bytes) override { WriteAll(bytes, Writer(fd_)); }
  void StartOver() override {
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
      throw Failed("cannot write the data", errno);
    }
  }

 private:
  int fd_;
};

}  // namespace

// Gives a new copy kept beside the file at `like` the permissions of that file, without its
// execute bits, as KeepCopy does; the owner's alone when it cannot be looked at.
void TakeModeOf(int fd, const fs::path& like) {
  struct stat status {};
  const mode_t mode = ::stat(like.c_str(), &status) == 0 ? status.st_mode & 0666 : 0600;
  if (::fchmod(fd, mode) != 0) throw Failed("cannot set the copy's permissions", errno);
}

void ReplaceFileAtomically(const fs::path& path, const std::function<void(ByteSink&)>& write,
                           const fs::path& like) {
  const Place place = FindPlace(path);
  RefuseWhatMustNotBeReplaced(place);
  TempFile temp(place);
  CopyOwnerAndMode(temp.fd(), place);
  if (!place.exists && !like.empty()) TakeModeOf(temp.fd(), like);
  NewFile bytes(temp.fd());
  write(bytes);
  if (::fsync(temp.fd()) != 0) throw Failed("cannot flush the data to disk", errno);
  temp.RenameOver();
  SyncFolder(place);
}

fs::path ResolveLinks(const fs::path& path) {
  const Place place = FindPlace(path);
  return place.folder_path / place.name;
}

std::optional<NoteFileStamp> Stamp(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  constexpr std::int64_t kNsPerSecond = 1000000000;
  return NoteFileStamp{static_cast<std::uint64_t>(status.st_dev),
                       static_cast<std::uint64_t>(status.st_ino),
                       static_cast<std::int64_t>(status.st_size),
                       std::int64_t{status.st_mtim.tv_sec} * kNsPerSecond + status.st_mtim.tv_nsec,
                       std::int64_t{status.st_ctim.tv_sec} * kNsPerSecond + status.st_ctim.tv_nsec};
}

NoteFolderIdentity IdentifyFolder(const fs::path& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    throw Failed("cannot look at the folder " + Shown(folder), errno);
  }
  if (!S_ISDIR(status.st_mode)) throw Failed("cannot look at the folder " + Shown(folder), ENOTDIR);
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

fs::path ProgramDirectory() {
  // The kernel's link names the executable itself, with every symbolic link resolved.
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) throw Failed("/proc/self/exe", error.value());
  return executable.parent_path();
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string LocalTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char stamp[32] = "00000000-000000";
  if (::localtime_r(&now, &local) != nullptr) {
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  }
  return stamp;
}

fs::path SystemPath(const fs::path& path) { return path; }

fs::path KnownLocalAppDataFolder() { return {}; }

}  // namespace vokil::internal
