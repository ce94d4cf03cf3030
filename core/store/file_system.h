// What the store needs of the operating system's files, behind one interface so that each
// system has its own implementation (platform/posix/file_system_posix.cpp). The decisions and the
// messages stay in note_file.cpp; an implementation only does the steps and says which one
// failed. Internal to the store. Includes no system header.
#pragma once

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

// The whole content of the regular file at `path`, read without waiting (a pipe or a device is
// refused, never read) and closed before returning. Throws FileSystemError: kNotRegularFile with
// its kind, kTooLarge (more than kLargestNoteFile bytes, also when it grows that large while it
// is read) with its size, or kSystem with the error; std::bad_alloc when it does not fit.
std::string ReadWholeRegularFile(const std::filesystem::path& path);

// Replaces the file at `path` (the end of its chain of symbolic links, the links kept) with the
// bytes that `write` hands the sink it is given, atomically and durably: a new file beside it,
// written as the bytes come, flushed to disk and renamed over it, with the old file's owner and
// mode; StartOver empties the new file. Refuses with kNotRegularFile (and the kind) a
// target that exists but is not a regular file, and with kReadOnly one not writable by this
// process or without any write bit. Fails with kFolderNotWritable (and the folder) when the
// folder refuses the new file for want of permission or on a read-only medium. On any failure,
// and when `write` throws (which goes on), the old file is as it was and no new file is left.
void ReplaceFileAtomically(const std::filesystem::path& path,
                           const std::function<void(ByteSink&)>& write);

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
// temporary files of ReplaceFileAtomically in the folder of the file's target, regular files
// only. Fails silently.
void RemoveLeftovers(const std::filesystem::path& path);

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

// The local time now as "YYYYMMDD-HHMMSS"; "00000000-000000" when the system cannot say it.
std::string LocalTimeStamp();

}  // namespace vokil::internal
