// The note's data file: where it lives, and how its three records are read and written.
// Everything the note keeps between runs goes through here; nothing here touches a window.
#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace vokil {

// The nine values of the data file. Geometry is in twips of the outer frame, in screen
// coordinates; the font size is in points. Flags are on only when they equal 1.
struct NoteState {
  float FontSize = 12.0f;
  std::int16_t BlankOnStart = 0;
  std::int16_t StayOnTop = 0;
  std::int16_t CornerFocus = 0;
  float Width = 0.0f;
  float Height = 0.0f;
  float Top = 0.0f;
  float Left = 0.0f;
  QString Text;  // line breaks are CR LF

  bool operator==(const NoteState&) const = default;
};

// The one failure of the store. Its message names the file, the field and what was found, in
// words a user can act on.
class NoteFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a data file's text is encoded. A save writes the note in the encoding its file was read
// in, so that a file kept in UTF-8 stays UTF-8.
enum class NoteEncoding { Cp932, Utf8 };

// What a read learned about the file besides its nine values.
struct NoteFileReading {
  NoteEncoding encoding = NoteEncoding::Cp932;
  // Some bytes of the text decoded in neither code page 932 nor UTF-8 and stand as U+FFFD: the
  // file's bytes must be kept (KeepOriginalNoteFile) before a save replaces them.
  bool undecodable = false;
};

// The data file's name inside the program's directory.
inline constexpr char kNoteFileName[] = "vokil.dat";

// The largest data file a read accepts, in bytes (256 MiB): far more than anyone types, and small
// enough that reading and decoding it fits in memory. A larger file is refused before anything is
// allocated for it.
inline constexpr std::int64_t kLargestNoteFile = std::int64_t{256} * 1024 * 1024;

// Paths are the bytes the system gave, whatever their encoding; messages show them decoded.
QString DisplayPath(const std::filesystem::path& path);

// Joins a directory and "vokil.dat" with one separator, adding none when the directory already
// ends in one ("C:\" or "/"). A directory written with backslashes gets a backslash.
std::filesystem::path JoinNoteFilePath(const std::filesystem::path& directory);

// The data file's full path: "vokil.dat" in the directory of the real executable (symbolic links
// resolved). Throws NoteFileError when the executable's path cannot be found.
std::filesystem::path NoteFilePath();

// Reads the whole file and closes it before returning; `reading`, when given, receives what the
// read learned of the file's encoding. Throws NoteFileError when the file cannot be opened or
// read, is not a regular file (a pipe, a device, a folder: never waited on or read without end),
// is larger than kLargestNoteFile, does not fit in memory, runs out before the ninth field, or
// holds a number that does not fit.
NoteState ReadNoteFile(const std::filesystem::path& path, NoteFileReading* reading = nullptr);

// Replaces the file with the three records of `state`, atomically: on any failure the earlier
// file stays as it was and NoteFileError is thrown. A symbolic link's target is replaced, and the
// link kept. Refuses (NoteFileError, nothing changed) a target that exists but is not a regular
// file, and one that is read-only (not writable by this process, or without any write bit). The
// new file gets the old one's owner and mode. The text is written in `encoding`, or in UTF-8 when
// code page 932 cannot hold it or its bytes would read back as UTF-8.
void WriteNoteFile(const std::filesystem::path& path, const NoteState& state,
                   NoteEncoding encoding = NoteEncoding::Cp932);

// Copies the file at `path` (a symbolic link's target) to a new file in the target's folder named
// "<name>.undecodable-YYYYMMDD-HHMMSS" in local time, with "-2", "-3"... added when that name is
// taken: it never replaces another file. The copy is flushed to disk before it gets its name.
// Returns the copy's path. Throws NoteFileError, leaving no copy, when it cannot be made whole.
std::filesystem::path KeepOriginalNoteFile(const std::filesystem::path& path);

// Removes temporary files that earlier saves of the data file at `path` left behind (a save
// killed half-way): regular files named ".<name>.tmp-<digits>" in the folder of the file's
// target, and nothing else. Only the note that holds the file may call it. Failures are ignored.
void RemoveLeftoverTemporaryFiles(const std::filesystem::path& path);

}  // namespace vokil
