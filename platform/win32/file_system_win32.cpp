// The store's files on Windows, through the Win32 API's wide functions alone, so that a path of
// any characters is used as it is; each path goes to them in the extended-length form
// (long_path.h), so that a deep folder's temporary and kept files, whose names are longer than
// the data file's, are not refused at MAX_PATH where the data file itself is read. What each step
// reports on failure is what the POSIX steps report (platform/posix/file_system_posix.cpp); the
// system's error codes are given as the errno values the store and the window logic word their
// messages by, as Microsoft's C runtime maps them. Only the system calls are here; the names,
// limits, loops and failures are file_system.cpp's.
#include <windows.h>
#include <winioctl.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/store/file_system.h"
#include "core/store/utf8.h"
#include "platform/win32/long_path.h"
#include "platform/win32/win32_handles.h"

namespace vokil::internal {

namespace fs = std::filesystem;

namespace {

constexpr std::wstring_view kLongPrefix = LR"(\\?\)";
constexpr std::wstring_view kLongUncPrefix = LR"(\\?\UNC\)";
constexpr std::wstring_view kDevicePrefix = LR"(\\.\)";

// Whether `path` starts with a drive: "C:\".
bool IsDrivePath(std::wstring_view path) {
  if (path.size() < 3 || path[1] != L':' || path[2] != L'\\') return false;
  const wchar_t letter = path[0];
  return (letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z');
}

bool IsInSystemNamespace(std::wstring_view path) {
  return path.starts_with(kLongPrefix) || path.starts_with(kDevicePrefix);
}

// The absolute path the system makes of `path`; empty when it cannot.
std::wstring FullPath(const std::wstring& path) {
  DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  while (size != 0) {
    std::wstring full(size, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (written < size) {
      full.resize(written);
      return full;
    }
    size = written;  // the current directory changed in between and the path grew
  }
  return {};
}

}  // namespace

std::wstring ExtendedLengthPath(const fs::path& path) {
  const std::wstring& given = path.native();
  if (IsInSystemNamespace(given)) return given;
  std::wstring full = FullPath(given);
  if (full.empty()) return given;
  // "//?/C:/..." and a device's old name ("C:\folder\NUL" is "\\.\NUL") come out in the namespace.
  if (IsInSystemNamespace(full)) return full;
  if (IsDrivePath(full)) return std::wstring(kLongPrefix) + full;
  if (full.starts_with(LR"(\\)")) return std::wstring(kLongUncPrefix) + full.substr(2);
  return full;
}

std::wstring PathForProgram(const fs::path& path) {
  const std::wstring extended = ExtendedLengthPath(path);
  std::wstring plain = WithoutLongPrefix(extended);
  // The size the path needs with its terminating null, as the system counts it against MAX_PATH.
  return plain.size() + 1 <= MAX_PATH ? plain : extended;
}

std::wstring WithoutLongPrefix(std::wstring_view path) {
  if (path.starts_with(kLongUncPrefix))
    return LR"(\\)" + std::wstring(path.substr(kLongUncPrefix.size()));
  if (path.starts_with(kLongPrefix) && IsDrivePath(path.substr(kLongPrefix.size()))) {
    return std::wstring(path.substr(kLongPrefix.size()));
  }
  return std::wstring(path);
}

namespace {

// A path as people write it, for a message and for the paths the store hands back: the system
// gives some in the "\\?\" form, and each step hands every path to the system in it.
fs::path Plain(const fs::path& path) { return WithoutLongPrefix(path.native()); }

// A path as a message shows it.
std::string Shown(const fs::path& path) { return EncodeUtf8(DisplayPath(Plain(path))); }

// The errno value for a Win32 error code, as the C runtime's own mapping gives it; EIO for a
// code that has none, so that a message still says the system failed.
int ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    // Another program holds the file open without sharing it, or has locked a part of it: no
    // lack of permission, and said as what it is (the C runtime would say EACCES).
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    case ERROR_BUSY:
    case ERROR_PIPE_BUSY:
      return EBUSY;
    default:
      return EIO;
  }
}

// Where a path could not be found: "Not a directory" when what stands in its way is a file (Windows
// says only that the path was not found), else the error as it is.
int ErrnoAt(const fs::path& path, DWORD code) {
  if (code != ERROR_PATH_NOT_FOUND && code != ERROR_FILE_NOT_FOUND) return ErrnoOf(code);
  for (fs::path above = path.parent_path(); !above.empty() && above != above.parent_path();
       above = above.parent_path()) {
    const DWORD attributes = ::GetFileAttributesW(ExtendedLengthPath(above).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ENOENT : ENOTDIR;
  }
  return ENOENT;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` (links followed) only to look at it: a folder too, and without waiting.
KernelHandle OpenToLookAt(const fs::path& path) {
  return OwnFile(::CreateFileW(ExtendedLengthPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// What an open handle is, when it is no regular file; nothing when it is one.
std::optional<FileKind> SpecialKindOf(HANDLE handle, DWORD attributes) {
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::kFolder;
      return std::nullopt;
    case FILE_TYPE_CHAR:
      return FileKind::kCharacterDevice;
    case FILE_TYPE_PIPE:
      return FileKind::kPipe;
    default:
      return FileKind::kOther;
  }
}

// The real path of an open file or folder, every link on the way resolved, as people write it
// (the system gives it in the "\\?\" form); empty on failure.
fs::path FinalPathOf(HANDLE handle) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetFinalPathNameByHandleW(handle, buffer.data(), DWORD(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size == 0) return {};
    if (size < buffer.size()) {
      buffer.resize(size);
      return Plain(buffer);
    }
    buffer.resize(size + 1);
  }
}

// A reader of `file` for the shared loops; a failed read throws `step` with the error.
ReadPiece Reader(HANDLE file, std::string step) {
  return [file, step = std::move(step)](char* buffer, std::size_t size) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer, DWORD(size), &got, nullptr)) {
      throw Failed(step, ErrnoOf(::GetLastError()));
    }
    return std::size_t(got);
  };
}

WritePiece Writer(HANDLE file) {
  return [file](const char* bytes, std::size_t size) {
    DWORD done = 0;
    if (!::WriteFile(file, bytes, DWORD(size), &done, nullptr)) {
      throw Failed("cannot write the data", ErrnoOf(::GetLastError()));
    }
    return std::size_t(done);
  };
}

}  // namespace

void ReadRegularFile(const fs::path& path,
                     const std::function<void(std::int64_t size, const ReadPiece& read)>& use) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, so that is asked first; a
  // pipe or a device opens, and is refused by its type before anything is read.
  const DWORD attributes = ::GetFileAttributesW(ExtendedLengthPath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw NotRegular(FileKind::kFolder);
  }
  const KernelHandle file =
      OwnFile(::CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) throw Failed({}, ErrnoAt(path, ::GetLastError()));
  if (const auto kind = SpecialKindOf(file.get(), 0)) throw NotRegular(*kind);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) throw Failed({}, ErrnoOf(::GetLastError()));
  use(size.QuadPart, Reader(file.get(), {}));
}

namespace {

// Whether a reparse point of `tag` stands for another name (a symbolic link, a junction, and
// any tag the system marks as a name surrogate), as against a file kept in the cloud or
// deduplicated, which is that file itself.
bool IsNameSurrogateTag(DWORD tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT ||
         (tag & 0x20000000) != 0;  // IsReparseTagNameSurrogate
}

// `path` itself opened for reading, a reparse point not followed, and refused when it is a
// link (a name surrogate), a file with other names too (a hard link, which may be any file of
// the volume), or no regular file: what others leave beside the data file must not lead the
// note to a file elsewhere. A reparse point that is the file itself (the cloud's) is opened
// again as a file, and must be the same file.
KernelHandle OpenUnlinkedForReading(const fs::path& path) {
  const std::wstring name = ExtendedLengthPath(path);
  constexpr DWORD kItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
  KernelHandle file =
      OwnFile(::CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            kItself | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) throw Failed({}, ErrnoAt(path, ::GetLastError()));
  BY_HANDLE_FILE_INFORMATION seen{};
  if (!::GetFileInformationByHandle(file.get(), &seen)) {
    throw Failed({}, ErrnoOf(::GetLastError()));
  }
  if ((seen.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
        IsNameSurrogateTag(tag.ReparseTag)) {
      throw Linked();
    }
    if ((seen.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      KernelHandle content =
          OwnFile(::CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
      if (!content) throw Failed({}, ErrnoAt(path, ::GetLastError()));
      BY_HANDLE_FILE_INFORMATION opened{};
      if (!::GetFileInformationByHandle(content.get(), &opened) ||
          opened.dwVolumeSerialNumber != seen.dwVolumeSerialNumber ||
          opened.nFileIndexHigh != seen.nFileIndexHigh ||
          opened.nFileIndexLow != seen.nFileIndexLow) {
        throw Linked();
      }
      file = std::move(content);
    }
  }
  if (const auto kind = SpecialKindOf(file.get(), seen.dwFileAttributes)) throw NotRegular(*kind);
  if (seen.nNumberOfLinks > 1) throw Linked();
  return file;
}

}  // namespace

std::string ReadWholeUnlinkedFile(const fs::path& path) {
  const KernelHandle file = OpenUnlinkedForReading(path);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) throw Failed({}, ErrnoOf(::GetLastError()));
  return ReadAll(size.QuadPart, Reader(file.get(), {}));
}

void CheckUnlinkedFile(const fs::path& path) { OpenUnlinkedForReading(path); }

namespace {

// Where a save puts the file: its folder and its name there, and what stands there now.
struct Place {
  fs::path folder;  // as the path named it, for messages and for the paths handed back
  fs::path name;
  bool exists = false;
  DWORD attributes = 0;             // of the file itself, when it exists
  std::optional<FileKind> special;  // what it is, when it exists and is no regular file

  fs::path Target() const { return folder / name; }
};

bool IsLinkTag(DWORD tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

// Whether `path` itself (not followed) is a symbolic link or a junction. Other reparse points
// (files kept in the cloud, deduplicated files) are files like any other.
bool IsLink(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(ExtendedLengthPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return false;
  }
  WIN32_FIND_DATAW found{};
  const SearchHandle search = OwnSearch(::FindFirstFileW(ExtendedLengthPath(path).c_str(), &found));
  if (!search) return true;  // a link to the root, say: follow it
  return IsLinkTag(found.dwReserved0);
}

// The reparse data of a symbolic link or a junction, as the system documents its layout: a
// header, then for both the offsets of the target's name in the buffer after them, in bytes;
// a symbolic link has flags before the buffer.
struct ReparseHeader {
  ULONG tag;
  USHORT data_length;
  USHORT reserved;
  USHORT substitute_offset;
  USHORT substitute_length;
  USHORT print_offset;
  USHORT print_length;
};
constexpr ULONG kSymlinkRelative = 1;

// The target a link names, for a link whose target is missing and so cannot be opened to ask
// the system for the final path. Throws when the link cannot be read.
fs::path ReadLinkTarget(const fs::path& link) {
  const KernelHandle handle = OwnFile(::CreateFileW(
      ExtendedLengthPath(link).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) throw Failed("cannot read the symbolic link", ErrnoOf(::GetLastError()));
  std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  if (!::DeviceIoControl(handle.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                         DWORD(data.size()), &size, nullptr)) {
    throw Failed("cannot read the symbolic link", ErrnoOf(::GetLastError()));
  }
  ReparseHeader header{};
  if (size < sizeof header) throw Failed("cannot read the symbolic link", EINVAL);
  std::copy_n(data.data(), sizeof header, reinterpret_cast<unsigned char*>(&header));
  std::size_t names = sizeof header;
  ULONG flags = 0;
  if (header.tag == IO_REPARSE_TAG_SYMLINK) {
    std::copy_n(data.data() + names, sizeof flags, reinterpret_cast<unsigned char*>(&flags));
    names += sizeof flags;
  }
  // The name as the user gave it, else the system's form of it ("\??\C:\...").
  const bool print = header.print_length > 0;
  const std::size_t offset = names + (print ? header.print_offset : header.substitute_offset);
  const std::size_t length = print ? header.print_length : header.substitute_length;
  if (offset + length > size) throw Failed("cannot read the symbolic link", EINVAL);
  std::wstring target(length / sizeof(wchar_t), L'\0');
  std::copy_n(data.data() + offset, length, reinterpret_cast<unsigned char*>(target.data()));
  // The system's form is the NT namespace's "\??\C:\..." or "\??\UNC\server\...", which the
  // file API takes as "\\?\...".
  if (target.starts_with(LR"(\??\)")) target[1] = L'\\';
  const fs::path named(target);
  // A relative target is joined to the link's folder as people write it, so that its ".." is
  // resolved when the path is handed to the system, which takes a "\\?\" path literally.
  if ((flags & kSymlinkRelative) != 0 || named.is_relative()) {
    return Plain(link).parent_path() / named;
  }
  return named;
}

// The file that a save replaces: `path` itself, or the end of its chain of symbolic links, so
// that the links stay links. A dangling link gives its target, which the save creates.
fs::path FindTarget(const fs::path& path) {
  fs::path current = path;
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    if (!IsLink(current)) return current;
    const KernelHandle end = OpenToLookAt(current);
    if (end) {
      fs::path final = FinalPathOf(end.get());
      if (final.empty()) {
        throw Failed("cannot follow the symbolic links", ErrnoOf(::GetLastError()));
      }
      return final;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      throw Failed("cannot follow the symbolic links", ErrnoOf(error));
    }
    current = ReadLinkTarget(current);
  }
  throw Failed("cannot follow the symbolic links", ELOOP);
}

Place FindPlace(const fs::path& path) {
  // As people write it, so that the folder and the names made in it are shown and handed back
  // so; a file at a drive's root then has the root for its folder ("C:\"), not the volume.
  const fs::path target = Plain(FindTarget(path));
  Place place;
  place.folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  place.name = target.has_filename() ? target.filename() : fs::path(".");
  const DWORD folder = ::GetFileAttributesW(ExtendedLengthPath(place.folder).c_str());
  if (folder == INVALID_FILE_ATTRIBUTES) {
    throw Failed("cannot open the folder " + Shown(place.folder),
                 ErrnoAt(place.folder, ::GetLastError()));
  }
  if ((folder & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw Failed("cannot open the folder " + Shown(place.folder), ENOTDIR);
  }
  const KernelHandle file = OpenToLookAt(place.Target());
  if (!file) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return place;
    throw Failed("cannot look at the file", ErrnoOf(error));
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(file.get(), &information)) {
    information.dwFileAttributes = ::GetFileAttributesW(ExtendedLengthPath(place.Target()).c_str());
  }
  place.exists = true;
  place.attributes = information.dwFileAttributes;
  place.special = SpecialKindOf(file.get(), place.attributes);
  return place;
}

// A save replaces only a regular file that the user left writable: never a device, a pipe or a
// folder that a link leads to, and never a file made read-only, by its attribute or by a
// permission that denies this user writing. Opening for writing changes nothing of the file;
// another program holding it open is no reason to refuse, the replace then says what failed.
void RefuseWhatMustNotBeReplaced(const Place& place) {
  if (!place.exists) return;
  if (place.special) throw NotRegular(*place.special);
  if ((place.attributes & FILE_ATTRIBUTE_READONLY) != 0) throw ReadOnly(EACCES);
  const KernelHandle writable =
      OwnFile(::CreateFileW(ExtendedLengthPath(place.Target()).c_str(), GENERIC_WRITE, kShareAll,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!writable && ::GetLastError() == ERROR_ACCESS_DENIED) throw ReadOnly(EACCES);
}

// The errno of the last call, for a TakeName: 0 when `done`. `code` receives the system's own.
int TakeResult(bool done, DWORD* code = nullptr) {
  const DWORD error = done ? ERROR_SUCCESS : ::GetLastError();
  if (code != nullptr) *code = error;
  return done ? 0 : ErrnoOf(error);
}

// The attributes a new file takes over from the one it replaces. Windows has no mode to copy,
// and the owner and permissions of a new file are those its folder gives every new file: only
// an administrator could give it to the old file's owner, as only root can on POSIX.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A new file beside the one a save replaces or a copy is kept of, under a temporary name from
// the start (Windows has no unnamed files): a save killed on the way leaves it for
// RemoveLeftovers. Removed again unless it was given its final name.
class TempFile {
 public:
  // `failure` is the step a failure to create it reports, before the folder's name.
  TempFile(const Place& place, DWORD attributes, const char* failure) {
    DWORD code = ERROR_SUCCESS;
    const NativeName name = TakeTempName(
        place.name,
        [&](const NativeName& candidate) {
          file_ = OwnFile(::CreateFileW(
              ExtendedLengthPath(place.folder / candidate).c_str(), GENERIC_WRITE, 0, nullptr,
              CREATE_NEW, attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes, nullptr));
          return TakeResult(bool(file_), &code);
        },
        [&](int error) {
          // The folder's own refusal (no permission to add files, a write-protected medium) is
          // something the user can put right: say that it is the folder.
          return CannotMakeIn(place.folder, failure + Shown(place.folder), error,
                              code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT);
        });
    path_ = place.folder / name;
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    file_.reset();
    if (!done_) ::DeleteFileW(ExtendedLengthPath(path_).c_str());
  }

  HANDLE get() const { return file_.get(); }

  // Flushes the file to disk and closes it; `what` names it in a failure ("the data").
  void Finish(const std::string& what) {
    if (!::FlushFileBuffers(file_.get())) {
      throw Failed("cannot flush " + what + " to disk", ErrnoOf(::GetLastError()));
    }
    if (!CloseNow(file_)) throw Failed("cannot write " + what, ErrnoOf(::GetLastError()));
  }

  // Renames the finished file over `target` in one step: MOVEFILE_REPLACE_EXISTING is atomic
  // where ReplaceFileW is not (under Wine a reader found no file at all during many of its
  // replaces), and MOVEFILE_WRITE_THROUGH returns only once the rename is on disk.
  // A file that another program has open (a virus scanner, an indexer, a reader of the note)
  // cannot be replaced until it is closed again, which such programs do within moments: the
  // rename is tried a few times over about a fifth of a second before the save fails.
  bool RenameOver(const fs::path& target) {
    constexpr int kAttempts = 10;
    constexpr DWORD kPauseMs = 20;
    for (int attempt = 1;; ++attempt) {
      if (::MoveFileExW(ExtendedLengthPath(path_).c_str(), ExtendedLengthPath(target).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        done_ = true;
        return true;
      }
      const DWORD error = ::GetLastError();
      const bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                        error == ERROR_LOCK_VIOLATION;
      if (!held || attempt == kAttempts) {
        ::SetLastError(error);
        return false;
      }
      ::Sleep(kPauseMs);
    }
  }

  // Gives the finished file the name `target` unless a file has it; false (GetLastError set)
  // when it cannot.
  bool RenameTo(const fs::path& target) {
    done_ = ::MoveFileExW(ExtendedLengthPath(path_).c_str(), ExtendedLengthPath(target).c_str(),
                          MOVEFILE_WRITE_THROUGH) != 0;
    return done_;
  }

 private:
  KernelHandle file_;
  fs::path path_;
  bool done_ = false;
};

}  // namespace

// The copy is written under a temporary name and only then given its own, so that nothing
// half-copied ever has it. It is readable by whoever may read the original in the usual case of
// a folder whose permissions its files inherit: Windows gives a new file its folder's.
fs::path KeepCopy(const fs::path& path, std::string_view suffix) {
  const Place place = FindPlace(path);
  if (place.special) throw NotRegular(*place.special);
  const KernelHandle original =
      OwnFile(::CreateFileW(ExtendedLengthPath(place.Target()).c_str(), GENERIC_READ, kShareAll,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!original) {
    throw Failed("cannot open the file", ErrnoAt(place.Target(), ::GetLastError()));
  }
  if (const auto kind = SpecialKindOf(original.get(), 0)) throw NotRegular(*kind);
  TempFile copy(place, place.attributes & kKeptAttributes, "cannot create the copy in ");
  CopyAll(Reader(original.get(), "cannot read the file"), Writer(copy.get()));
  copy.Finish("the copy");
  const NativeName name = TakeKeptName(
      place.name, suffix,
      [&](const NativeName& candidate) {
        return TakeResult(copy.RenameTo(place.folder / candidate));
      },
      [&](int error) { return Failed("cannot create the copy in " + Shown(place.folder), error); });
  return place.folder / name;
}

// Gives the file a new name beside it, the first free one that KeepCopy would take: a rename
// without MOVEFILE_REPLACE_EXISTING never replaces a file that is there.
fs::path MoveAside(const fs::path& path, std::string_view suffix) {
  const Place place = FindPlace(path);
  if (!place.exists) throw Failed("cannot find the file", ENOENT);
  const NativeName name = TakeKeptName(
      place.name, suffix,
      [&](const NativeName& candidate) {
        return TakeResult(::MoveFileExW(ExtendedLengthPath(place.Target()).c_str(),
                                        ExtendedLengthPath(place.folder / candidate).c_str(),
                                        MOVEFILE_WRITE_THROUGH) != 0);
      },
      [](int error) { return Failed("cannot give the file a new name", error); });
  return place.folder / name;
}

namespace {

// A save's new file as the bytes for it come.
class NewFile final : public ByteSink {
 public:
  explicit NewFile(HANDLE file) : file_(file) {}
  void Append(std::string_view bytes) override { WriteAll(bytes, Writer(file_)); }
  void StartOver() override {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file_, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(file_)) {
      throw Failed("cannot write the data", ErrnoOf(::GetLastError()));
    }
  }

 private:
  HANDLE file_;
};

}  // namespace

void ReplaceFileAtomically(const fs::path& path, const std::function<void(ByteSink&)>& write,
                           const fs::path& like) {
  const Place place = FindPlace(path);
  RefuseWhatMustNotBeReplaced(place);
  DWORD attributes = place.attributes;
  if (!place.exists && !like.empty()) {
    // A copy kept beside `like` is hidden or a system file as that file is.
    attributes = ::GetFileAttributesW(ExtendedLengthPath(like).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) attributes = 0;
  }
  TempFile temp(place, attributes & kKeptAttributes, "cannot create a temporary file in ");
  NewFile bytes(temp.get());
  write(bytes);
  temp.Finish("the data");
  if (!temp.RenameOver(place.Target())) {
    throw Failed("cannot replace the file", ErrnoOf(::GetLastError()));
  }
}

std::uint64_t RandomNumber() {
  std::random_device device;
  return std::uint64_t{device()} << 32 | device();
}

void RemoveTempFiles(const fs::path& path) {
  const Place place = FindPlace(path);
  WIN32_FIND_DATAW found{};
  const SearchHandle search = OwnSearch(::FindFirstFileW(
      ExtendedLengthPath(place.folder / (TempPrefix(place.name) + L"*")).c_str(), &found));
  if (!search) return;
  constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  do {
    if ((found.dwFileAttributes & kNotAFile) == 0 && IsTempName(found.cFileName, place.name)) {
      ::DeleteFileW(ExtendedLengthPath(place.folder / found.cFileName).c_str());
    }
  } while (::FindNextFileW(search.get(), &found));
}

namespace {

// 100-nanosecond ticks since 1601 as nanoseconds since 1970, which fit in 64 bits until 2262.
std::int64_t UnixNs(std::int64_t ticks) {
  constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000;
  return (ticks - kTicksFrom1601To1970) * 100;
}

std::int64_t Ticks(const FILETIME& time) {
  return std::int64_t(std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
}

}  // namespace

fs::path ResolveLinks(const fs::path& path) { return FindPlace(path).Target(); }

// The volume's serial number and the file's index stand for POSIX's device and inode; the
// change time is the metadata's, as st_ctime is.
std::optional<NoteFileStamp> Stamp(const fs::path& path) {
  const KernelHandle file = OpenToLookAt(path);
  if (!file) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(file.get(), &information)) return std::nullopt;
  NoteFileStamp stamp;
  stamp.device = information.dwVolumeSerialNumber;
  stamp.inode = std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
  stamp.size =
      std::int64_t(std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow);
  stamp.modifiedNs = UnixNs(Ticks(information.ftLastWriteTime));
  FILE_BASIC_INFO times{};
  if (::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &times, sizeof times)) {
    stamp.modifiedNs = UnixNs(times.LastWriteTime.QuadPart);
    stamp.changedNs = UnixNs(times.ChangeTime.QuadPart);
  }
  return stamp;
}

// As the stamp: the volume's serial number and the folder's file index.
NoteFolderIdentity IdentifyFolder(const fs::path& folder) {
  const std::string step = "cannot look at the folder " + Shown(folder);
  const KernelHandle handle = OpenToLookAt(folder);
  if (!handle) throw Failed(step, ErrnoOf(::GetLastError()));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle.get(), &information)) {
    throw Failed(step, ErrnoOf(::GetLastError()));
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw Failed(step, ENOTDIR);
  return {information.dwVolumeSerialNumber,
          std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}

fs::path ProgramDirectory() {
  std::wstring module(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetModuleFileNameW(nullptr, module.data(), DWORD(module.size()));
    if (size == 0) throw Failed("GetModuleFileNameW", ErrnoOf(::GetLastError()));
    if (size < module.size()) {
      module.resize(size);
      break;
    }
    module.resize(module.size() * 2);  // cut short: try again with room for more
  }
  // The program's own file, with any link on its path resolved; as it is when the system
  // cannot say (a network drive without the final path, say).
  const KernelHandle program = OpenToLookAt(module);
  fs::path executable = program ? FinalPathOf(program.get()) : fs::path();
  if (executable.empty()) executable = Plain(module);
  return executable.parent_path();
}

std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &size)) return {};
  std::string utf8;
  for (DWORD i = 0; i < size; ++i) {
    // The history's names keep ASCII letters and digits only: the rest need not be exact.
    utf8 += name[i] < 0x80 ? static_cast<char>(name[i]) : '-';
  }
  return utf8;
}

std::string LocalTimeStamp() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", unsigned(local.wYear),
                unsigned(local.wMonth), unsigned(local.wDay), unsigned(local.wHour),
                unsigned(local.wMinute), unsigned(local.wSecond));
  return stamp;
}

fs::path SystemPath(const fs::path& path) { return ExtendedLengthPath(path); }

// Asked only where the environment names no such folder: the shell is loaded for it then rather
// than at every start (shell32 brings shlwapi and shcore with it, under Wine 0.9 MiB at the first
// paint and some of the start-up).
fs::path KnownLocalAppDataFolder() {
  struct FreeModule {
    void operator()(HMODULE module) const { ::FreeLibrary(module); }
  };
  const std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeModule> shell(
      ::LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!shell) return {};
  using GetKnownFolderPath = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
  const auto getKnownFolderPath = reinterpret_cast<GetKnownFolderPath>(
      reinterpret_cast<void (*)()>(::GetProcAddress(shell.get(), "SHGetKnownFolderPath")));
  if (!getKnownFolderPath) return {};
  PWSTR folder = nullptr;
  const HRESULT result =
      getKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder);
  fs::path known = SUCCEEDED(result) && folder != nullptr ? fs::path(folder) : fs::path();
  ::CoTaskMemFree(folder);
  return known;
}

}  // namespace vokil::internal
