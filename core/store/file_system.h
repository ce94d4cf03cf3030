// What the store needs of the operating system's files, behind one interface so that each
// system has its own implementation (platform/posix/file_system_posix.cpp,
// platform/win32/file_system_win32.cpp). The decisions and the messages stay in note_file.cpp;
// an implementation only does the steps and says which one failed. What the steps of every
// system share (the names of temporary files and kept copies, the limits, the loops around the
// system's reads and writes, the failures) is here too, once, in file_system.cpp. Internal to
// the store. Includes no system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/note_file.h"
#include "core/store/note_format.h"

namespace vokil::internal {

// What stands at a path that is not a regular file.
enum class FileKind { kFolder, kPipe, kCharacterDevice, kBlockDevice, kSocket, kOther };

// A step that failed. Thrown by every function below that can fail.
struct FileSystemError {
  std::string step;  // what was being done, in English, lower case ("cannot replace the file"),
                     // naming any folder as DisplayPath shows it; empty when `problem` says it all
  int error = 0;     // the system's error number (errno), 0 when the step says it all
  NoteFileProblem problem = NoteFileProblem::kSystem;
  FileKind kind = FileKind::kOther;  // for kNotRegularFile
  std::int64_t size = 0;             // for kTooLarge: the file's size in bytes
  std::filesystem::path folder;      // for kFolderNotWritable: the folder that refused
};

// A path's name as the system spells it: bytes on POSIX, UTF-16 on Windows.
using NativeName = std::filesystem::path::string_type;

// ---------------------------------------------------------------------------------------------
// The steps each system implements. Each throws FileSystemError when it can fail.

// Fills up to `size` bytes at `buffer` from a file; returns how many it filled, 0 at the end.
// Throws FileSystemError when the system's read fails.
using ReadPiece = std::function<std::size_t(char* buffer, std::size_t size)>;

// Opens the regular file at `path` without waiting (a pipe or a device is refused, never read),
// calls `use` with its size as the system gives it and a reader of it, and closes it before
// returning. Throws FileSystemError: kNotRegularFile with its kind, or kSystem with the error.
void ReadRegularFile(const std::filesystem::path& path,
                     const std::function<void(std::int64_t size, const ReadPiece& read)>& use);

// The whole content of the file at `path` itself, as ReadWholeRegularFile reads it, but never
// through a link: the last part of the path is not followed, and a symbolic link, a Windows
// reparse point that links (a junction, a symbolic link) or a file that has other names too (a
// hard link) is refused with kLink before anything is read. For files that others put beside
// the data file, which must not lead the note to a file elsewhere.
std::string ReadWholeUnlinkedFile(const std::filesystem::path& path);

// Looks at the file at `path` itself as ReadWholeUnlinkedFile would before reading it, and
// throws what it would throw: kLink, kNotRegularFile with its kind, or kSystem with the error.
void CheckUnlinkedFile(const std::filesystem::path& path);

// Replaces the file at `path` (the end of its chain of symbolic links, the links kept) with the
// bytes that `write` hands the sink it is given, atomically and durably: a new file beside it,
// written as the bytes come, flushed to disk and renamed over it, with the old file's owner and
// mode; StartOver empties the new file. Refuses with kNotRegularFile (and the kind) a
// target that exists but is not a regular file, and with kReadOnly one not writable by this
// process or without any write bit. Fails with kFolderNotWritable (and the folder) when the
// folder refuses the new file for want of permission or on a read-only medium. On any failure,
// and when `write` throws (which goes on), the old file is as it was and no new file is left.
// `like`, when given, is for a new file that is a copy kept beside the file at `like` (no file
// at `path` yet): it gets that file's permissions as KeepCopy gives its copies (its mode without
// execute bits on POSIX, its hidden and system attributes on Windows), or the owner's alone when
// `like` cannot be looked at, rather than those that any new file gets.
void ReplaceFileAtomically(const std::filesystem::path& path,
                           const std::function<void(ByteSink&)>& write,
                           const std::filesystem::path& like = {});

// Writes the note as WriteNoteFile does into a new file at `copy`, a copy kept beside the data
// file at `like` that gets its permissions (ReplaceFileAtomically's `like`). Throws
// NoteFileError as WriteNoteFile does.
void WriteNoteCopy(const std::filesystem::path& copy, const NoteState& values,
                   const TextPieces& text, NoteEncoding encoding,
                   const std::filesystem::path& like);

// Writes the text that `text` hands over as UTF-8 after kUtf8Bom into a new file at `copy`, a
// file kept beside the data file at `like` that gets its permissions, as WriteNoteCopy writes a
// note. Throws NoteFileError (step kCopy).
void WriteTextCopy(const std::filesystem::path& copy, const TextPieces& text,
                   const std::filesystem::path& like);

// Copies the file at `path` (a symbolic link's target) to a new file in the target's folder
// named "<name><suffix>", or "<name><suffix>-2", "-3"... when that is taken, never replacing a
// file; readable by whoever may read the original. The copy gets its name only once it is whole
// and flushed to disk. Returns the copy's path. Throws, leaving no copy; with kFolderNotWritable
// (and the folder) when the folder refuses the copy as ReplaceFileAtomically's new file.
std::filesystem::path KeepCopy(const std::filesystem::path& path, std::string_view suffix);

// Gives the file at `path` (a symbolic link's target) the first free name of those KeepCopy
// tries, never replacing a file, and removes the old name. Returns the new path.
std::filesystem::path MoveAside(const std::filesystem::path& path, std::string_view suffix);

// Removes what earlier saves of the file at `path` left behind when they were killed half-way:
// the regular files in the folder of the file's target whose names IsTempName recognises.
// Throws when that folder cannot be found; a file that cannot be removed is left.
void RemoveTempFiles(const std::filesystem::path& path);

// A number for a temporary name, from the system's random source, so that two saves at once
// pick different names.
std::uint64_t RandomNumber();

// The stamp of the file at `path`, links followed; nothing when there is no file to stamp.
std::optional<NoteFileStamp> Stamp(const std::filesystem::path& path);

// The identity of the folder at `folder` (links followed). Throws kSystem with the error when
// it cannot be looked at (ENOENT: there is no such folder).
NoteFolderIdentity IdentifyFolder(const std::filesystem::path& folder);

// The end of the chain of symbolic links that starts at `path`, or `path` itself when it is no
// link; a dangling link gives its target. Throws when the chain cannot be followed.
std::filesystem::path ResolveLinks(const std::filesystem::path& path);

// The directory of the running program's own file, symbolic links resolved. Throws kSystem with
// the error when it cannot be found; `step` then names what was asked.
std::filesystem::path ProgramDirectory();

// The machine's name as the system knows it (the host name, the computer name), in UTF-8;
// empty when the system cannot say.
std::string HostName();

// The local time now as "YYYYMMDD-HHMMSS"; "00000000-000000" when the system cannot say it.
std::string LocalTimeStamp();

// `path` as the system's calls take it at any length, for the standard library's file calls
// (std::filesystem, file streams): on Windows the extended-length form, which has no limit of
// MAX_PATH characters; elsewhere `path` as it is.
std::filesystem::path SystemPath(const std::filesystem::path& path);

// The folder in which the system keeps this user's local application data, as the system
// knows it without the environment (Windows' known folder FOLDERID_LocalAppData); empty where
// the system has none (POSIX) or cannot say.
std::filesystem::path KnownLocalAppDataFolder();

// ---------------------------------------------------------------------------------------------
// What every system's steps share (file_system.cpp).

// More links than Linux itself follows (40) means a loop; Windows would stop at 63, and a note
// behaves the same on both.
inline constexpr int kMaxLinkHops = 40;

// How many numbered names a kept copy tries before it gives up: a folder with a thousand copies
// of one second's kind is no place to add another.
inline constexpr int kMaxKeptNumber = 1000;

// How many random names a save's new file tries before it gives up; a clash is already rare.
inline constexpr int kTempNameAttempts = 100;

// The largest piece one read or write of the system is asked for: both systems take a count
// that fits in 32 bits, and Linux moves at most about 2 GiB at once anyway.
inline constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

// The names a save's temporary files take beside the file `name`: ".<name>.tmp-<digits>", the
// same on every system, so that a folder shared between them is cleaned by either.
NativeName TempPrefix(const std::filesystem::path& name);
NativeName TempName(const std::filesystem::path& name, std::uint64_t number);

// Whether `entry`, a name in a folder, is one TempName gives for the file `name`.
bool IsTempName(std::basic_string_view<NativeName::value_type> entry,
                const std::filesystem::path& name);

// The names a copy of the file `name` kept aside tries, in order: "<name><suffix>", then
// "<name><suffix>-2", "-3"... up to kMaxKeptNumber.
NativeName KeptName(const std::filesystem::path& name, std::string_view suffix, int number);

// One attempt to give a new file the name handed to it: 0 when it took the name, EEXIST when
// another file has it, else the errno value that ends the attempts.
using TakeName = std::function<int(const NativeName&)>;

// Builds the failure thrown when no name could be taken, from the last attempt's errno.
using NameFailure = std::function<FileSystemError(int error)>;

// Tries KeptName's names in order until `take` takes one, and returns it; throws what `failed`
// builds when an attempt fails for another reason than a taken name, or when all are taken.
NativeName TakeKeptName(const std::filesystem::path& name, std::string_view suffix,
                        const TakeName& take, const NameFailure& failed);

// Tries TempName's names with fresh random numbers until `take` takes one, and returns it;
// throws what `failed` builds as TakeKeptName does, after kTempNameAttempts taken names.
NativeName TakeTempName(const std::filesystem::path& name, const TakeName& take,
                        const NameFailure& failed);

// Writes up to `size` bytes from `bytes` to a file; returns how many it wrote (0: none, which
// is a failure). Throws FileSystemError when the system's write fails.
using WritePiece = std::function<std::size_t(const char* bytes, std::size_t size)>;

// The whole content of a regular file of `size` bytes (as the system said before the read),
// read with `read` until it ends. Throws kTooLarge when the file is larger than
// kLargestNoteFile, also when it grows that large while it is read.
std::string ReadAll(std::int64_t size, const ReadPiece& read);

// Takes the next part of a file, with the size the system gave before the read; returns false
// when it needs no more.
using TakePart = std::function<bool(std::string_view part, std::int64_t size)>;

// Reads a regular file of `size` bytes with `read`, part by part into one buffer of a few hundred
// KiB used again for each, and hands each part to `take` until the file ends or `take` returns
// false. Throws kTooLarge as ReadAll does.
void ReadInParts(std::int64_t size, const ReadPiece& read, const TakePart& take);

// The whole content of the regular file at `path` (ReadRegularFile, ReadAll). Throws what they
// throw; std::bad_alloc when it does not fit.
std::string ReadWholeRegularFile(const std::filesystem::path& path);

// The regular file at `path` part by part (ReadRegularFile, ReadInParts).
void ReadRegularFileInParts(const std::filesystem::path& path, const TakePart& take);

// Writes every byte of `bytes` with `write`, in pieces of at most kLargestPiece; throws "cannot
// write the data" (EIO) when a write writes nothing.
void WriteAll(std::string_view bytes, const WritePiece& write);

// Copies everything `read` reads, up to its end, with `write`.
void CopyAll(const ReadPiece& read, const WritePiece& write);

// The failures of the steps, as every system reports them.
FileSystemError Failed(std::string step, int error);
FileSystemError NotRegular(FileKind kind);
FileSystemError TooLarge(std::int64_t size);
// A link, or a file with other names too, where only a file of its own is read.
FileSystemError Linked();
// A file the user made unwritable; `error` is the system's word for it (EACCES, EROFS...).
FileSystemError ReadOnly(int error);
// A new file that the folder at `folder` would not take: when `refused` (no permission to add a
// file, a read-only medium), the folder's own fault, which the user can put right; otherwise
// `step` failed with `error`.
FileSystemError CannotMakeIn(const std::filesystem::path& folder, std::string step, int error,
                             bool refused);

// Removes what RemoveTempFiles removes; fails silently, since leftovers that cannot be found
// now are looked for again at the next start.
void RemoveLeftovers(const std::filesystem::path& path);

}  // namespace vokil::internal
