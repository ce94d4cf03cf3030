// The note's data file: where it lives, and how its three records are read and written.
// Everything the note keeps between runs goes through here; nothing here touches a window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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
  std::u16string Text;  // UTF-16; line breaks are CR LF

  bool operator==(const NoteState&) const = default;
};

// What went wrong with the data file, as data, so that the window can say it in the user's
// language and decide what to offer.
enum class NoteFileProblem {
  kSystem,             // the system refused a step: see `systemError` (an errno value)
  kNotRegularFile,     // a folder, a device, a pipe or a socket stands where the note goes
  kTooLarge,           // larger than kLargestNoteFile: see `size`
  kReadOnly,           // the user made the file unwritable
  kFolderNotWritable,  // the folder takes no new file (no permission, a read-only medium), so
                       // no save or copy can be made in it: `path` names the folder, not the file
  kEndsEarly,          // the file ends before `field`
  kNotANumber,         // `field` holds `found`, which is not a number
  kOutOfRange,         // `field` holds `found`, which is beyond the field's range
  kNotFinite,          // the note holds a number that the file cannot (when writing)
  kFolderReplaced,     // the folder at the file's path is no longer the one the note started in
  kLink,               // a file that is only read as a file of its own is a link to another
                       // (a symbolic link, a junction) or has other names too (a hard link)
};

// What the store was doing when it failed.
enum class NoteFileStep { kFind, kRead, kWrite, kCopy };

struct NoteFileFailure {
  NoteFileProblem problem = NoteFileProblem::kSystem;
  NoteFileStep step = NoteFileStep::kRead;
  std::filesystem::path path;   // the data file, or the file (the folder) the step was about
  int systemError = 0;          // errno, for kSystem
  const char* field = nullptr;  // the field's name (FontSize ... Text), for the field's problems
  int line = 0;                 // the line of the file where the field was looked for, from 1
  std::u16string found;         // the start of what the field holds, for kNotANumber/kOutOfRange
  std::int64_t size = 0;        // the file's size in bytes, for kTooLarge
};

// The one failure of the store. Its message, in English (UTF-8) for logs, names the file, the
// field and what was found; `failure()` says the same as data.
class NoteFileError : public std::runtime_error {
 public:
  NoteFileError(NoteFileFailure failure, const std::string& message)
      : std::runtime_error(message), failure_(std::move(failure)) {}

  const NoteFileFailure& failure() const { return failure_; }

 private:
  NoteFileFailure failure_;
};

// How a data file's text is encoded. A save writes the note in the encoding its file was read
// in, so that a file kept in UTF-8 stays UTF-8.
enum class NoteEncoding { Cp932, Utf8 };

// What a read learned about the file besides its nine values.
struct NoteFileReading {
  NoteEncoding encoding = NoteEncoding::Cp932;
  // Some bytes of the text decoded in neither code page 932 nor UTF-8 and stand as U+FFFD: the
  // file's bytes must be kept (KeepCopyOfNoteFile) before a save replaces them.
  bool undecodable = false;
  // The text was not in the form the note writes (a quote inside it not doubled, words after its
  // closing quote, no quotes around it over several lines or with a comma): its bytes were read
  // as a person would read them, and the file's bytes must be kept aside (KeepCopyOfNoteFile)
  // before a save replaces them, since a save writes them in another form.
  bool irregular = false;
  // The text's opening quote never closes: the file may still be being written (by a writer
  // that empties the file, writes half of it and pauses), and a later read may find it whole.
  // An unfinished text is irregular too.
  bool unfinished = false;
};

// The data file's name inside the program's directory.
inline constexpr char kNoteFileName[] = "vokil.dat";

// The largest data file a read accepts, in bytes (256 MiB): far more than anyone types, and small
// enough that reading and decoding it fits in memory. A larger file is refused before anything is
// allocated for it.
inline constexpr std::int64_t kLargestNoteFile = std::int64_t{256} * 1024 * 1024;

// Paths are the bytes the system gave, whatever their encoding; messages show them decoded. The
// path's bytes as UTF-8 for people, each byte that is not UTF-8 shown as U+FFFD.
std::u16string DisplayPath(const std::filesystem::path& path);

// Joins a directory and "vokil.dat" with one separator, adding none when the directory already
// ends in one ("C:\" or "/"). A directory written with backslashes gets a backslash.
std::filesystem::path JoinNoteFilePath(const std::filesystem::path& directory);

// Reads the whole file and closes it before returning; `reading`, when given, receives what the
// read learned of the file's encoding and of its text's form. Throws NoteFileError when the file
// cannot be opened or read, is not a regular file (a pipe, a device, a folder: never waited on or
// read without end), is larger than kLargestNoteFile, does not fit in memory, runs out before the
// ninth field, or holds a number that does not fit.
NoteState ReadNoteFile(const std::filesystem::path& path, NoteFileReading* reading = nullptr);

// Reads as ReadNoteFile does a file that others put beside the data file (a sync tool's
// conflict copy), but never through a link: the file at `path` itself, refused with kLink when
// it is a symbolic link, a junction or a file with other names too (a hard link), and with
// kNotRegularFile when it is no regular file, before anything is read.
[[nodiscard]] NoteState ReadUnlinkedNoteFile(const std::filesystem::path& path,
                                             NoteFileReading* reading = nullptr);

// Replaces the file with the three records of `state`, atomically: on any failure the earlier
// file stays as it was and NoteFileError is thrown. A symbolic link's target is replaced, and the
// link kept. Refuses (NoteFileError, nothing changed) a target that exists but is not a regular
// file, and one that is read-only (not writable by this process, or without any write bit). The
// new file gets the old one's owner and mode. The text is written in `encoding`, or in UTF-8 when
// code page 932 cannot hold it or its bytes would read back as UTF-8.
void WriteNoteFile(const std::filesystem::path& path, const NoteState& state,
                   NoteEncoding encoding = NoteEncoding::Cp932);

// A note's text handed over piece by piece, so that a save need not hold a copy of a large text
// whole: calls its argument with each piece in order, each valid during that call only. A save
// may call it more than once, and each call hands over the whole text again.
using TextPieces = std::function<void(const std::function<void(std::u16string_view)>&)>;

// As above, with the text that `text` hands over; `values.Text` is not looked at. `written`,
// when given, receives the encoding the file was written in.
void WriteNoteFile(const std::filesystem::path& path, const NoteState& values,
                   const TextPieces& text, NoteEncoding encoding = NoteEncoding::Cp932,
                   NoteEncoding* written = nullptr);

// The file was changed by someone else while the save was being written: the save gave way,
// leaving the file (theirs) as it was. A NoteFileError, so that a save that cannot give way
// fails as any other.
class NoteFileChangedMeanwhile : public NoteFileError {
 public:
  using NoteFileError::NoteFileError;
};

// As above, but `stillAsSeen` is asked once every byte is written, right before the new file
// replaces the old one: when it answers false (someone changed the file meanwhile), nothing is
// replaced and NoteFileChangedMeanwhile is thrown.
void WriteNoteFileUnlessChanged(const std::filesystem::path& path, const NoteState& values,
                                const TextPieces& text, NoteEncoding encoding,
                                NoteEncoding* written, const std::function<bool()>& stillAsSeen);

// Copies the file at `path` (a symbolic link's target) to a new file in the target's folder named
// "<name>.<kind>-YYYYMMDD-HHMMSS" in local time, `kind` saying what the copy holds ("undecodable",
// "edited"), with "-2", "-3"... added when that name is taken: it never replaces another file.
// The copy is flushed to disk before it gets its name. Returns the copy's path. Throws
// NoteFileError, leaving no copy, when it cannot be made whole.
std::filesystem::path KeepCopyOfNoteFile(const std::filesystem::path& path, const char* kind);

// What tells one version of the data file from another without reading it.
struct NoteFileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;

  bool operator==(const NoteFileStamp&) const = default;
};

// The stamp of the file at `path`, links followed; nothing when there is no file to stamp.
std::optional<NoteFileStamp> StampNoteFile(const std::filesystem::path& path);

// Moves the file at `path` (a symbolic link's target) aside, to a new name beside it made as
// KeepCopyOfNoteFile makes one, never replacing another file. Returns the new path. Throws
// NoteFileError when it cannot.
std::filesystem::path MoveAsideNoteFile(const std::filesystem::path& path, const char* kind);

// The file that saves of `path` replace: `path` itself, or the end of its chain of symbolic
// links. `path` as it is when the chain cannot be followed.
std::filesystem::path ResolveNoteFile(const std::filesystem::path& path);

// Which folder holds a data file, told apart from a folder made later at the same path (a
// build folder removed and built again): the volume, and the folder's number on it (device and
// inode on POSIX, volume serial number and file index on Windows).
struct NoteFolderIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;

  bool operator==(const NoteFolderIdentity&) const = default;
};

// The identity of the folder that holds the data file at `path` (its target's folder, links
// followed); nothing when that folder cannot be looked at.
std::optional<NoteFolderIdentity> IdentifyNoteFolder(const std::filesystem::path& path);

// Whether the folder that holds the data file at `path` is gone, or is no longer the folder
// `started` identifies. A folder that cannot be looked at for another reason is not taken for
// replaced: a save then says why it fails.
bool NoteFolderReplaced(const std::filesystem::path& path, const NoteFolderIdentity& started);

// Throws NoteFileError (kFolderReplaced, step kWrite) when NoteFolderReplaced, so that a note
// whose folder was replaced under it writes nothing into the new one.
void CheckNoteFolder(const std::filesystem::path& path, const NoteFolderIdentity& started);

// Removes temporary files that earlier saves of the data file at `path` left behind (a save
// killed half-way): regular files named ".<name>.tmp-<digits>" in the folder of the file's
// target, and nothing else. Only the note that holds the file may call it. Failures are ignored.
void RemoveLeftoverTemporaryFiles(const std::filesystem::path& path);

}  // namespace vokil
