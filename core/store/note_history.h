// The note's history: one folder beside the data file ("vokil-history") that holds the note's
// earlier versions and the copies the note keeps aside, each a file of its own whose name says
// when it was taken, on which machine, and what it is. A version of the text is a plain text
// file (UTF-8 with its byte order mark, CR LF line breaks), which Windows' Notepad and the
// Linux editors show as it is; a copy of the data file keeps the data file's bytes and ".dat".
// The machine's name in every name keeps two notes that share a folder through a sync tool from
// ever writing the same name, and tells each note which files are its own to thin.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/note_file.h"

namespace vokil {

// The history folder's name, beside the data file.
inline constexpr char kHistoryFolderName[] = "vokil-history";

// The folder of the history of the data file at `noteFile`: beside the file that saves replace
// (the end of its chain of links).
[[nodiscard]] std::filesystem::path HistoryFolder(const std::filesystem::path& noteFile);

// A local date and time to the second (the calendar's, no zone), as the names of the history's
// files hold it.
struct CivilTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

  auto operator<=>(const CivilTime&) const = default;
};

// The local time now; all zeros when the system cannot say it.
[[nodiscard]] CivilTime LocalTimeNow();

// Seconds since 1970-01-01 00:00 of the same calendar, for differences between local times (an
// hour off across a change of daylight saving time).
[[nodiscard]] std::int64_t SecondsOf(const CivilTime& time);

// What a file of the history is called: "20270103-145207_myhost-3fa2c1_editing.txt", with "-2",
// "-3"... after the time for a second file of the same second, machine and kind.
struct HistoryName {
  CivilTime when;
  std::string machine;    // MachineName's form: ASCII letters, digits and '-'
  std::string kind;       // lower-case ASCII letters and '-': "start", "editing", "edited"...
  bool dataFile = false;  // a copy of the data file (".dat"), not a version of the text (".txt")
  int number = 1;

  bool operator==(const HistoryName&) const = default;
};

[[nodiscard]] std::filesystem::path HistoryFileName(const HistoryName& name);
// The name's parts; nothing for a name the history does not give (a sync tool's conflict copy of
// a history file, a file someone put there).
[[nodiscard]] std::optional<HistoryName> ParseHistoryFileName(const std::filesystem::path& name);

// `name` (a host's name) in the form the history's names take: ASCII letters and digits as
// they are, every other run of characters one '-', at most 24 characters, never empty.
[[nodiscard]] std::string MachineName(std::string_view name);

// This machine's name in the history of every note of this user: its host name, then a random
// part made once and kept in `stateFolder` (the user's state folder, which no sync tool
// carries), so that two machines of one name (two "debian") still write names of their own;
// without a state folder, the host name alone.
[[nodiscard]] std::string ThisMachine(const std::optional<std::filesystem::path>& stateFolder);

// A file of the history, as a listing finds it.
struct HistoryFile {
  std::filesystem::path path;
  HistoryName name;
  std::int64_t size = 0;
};

// The regular files of `folder` whose names the history gives, oldest first (by the time in
// their names, then their numbers); nothing when there is no such folder.
[[nodiscard]] std::vector<HistoryFile> ListHistory(const std::filesystem::path& folder);

// Writes the text that `text` hands over (CR LF line breaks) as a new version named `name`
// (its number the first free one) in the history of the data file at `noteFile`, making the
// folder when it is missing (private to the user). Whole or not at all: written into a new file,
// flushed and then named, as the note's own saves; never replacing a file. The version gets the
// data file's permissions. Returns its path. Throws NoteFileError (step kCopy) when it cannot.
std::filesystem::path WriteVersion(const std::filesystem::path& noteFile, HistoryName name,
                                   const TextPieces& text);

// Moves the file at `copy` (one the note just kept beside the data file) into the history of
// the data file at `noteFile` as `name` (its number the first free one), never replacing a
// file. Returns its new path; the path it had when it cannot be moved (it is kept all the same).
std::filesystem::path MoveIntoHistory(const std::filesystem::path& copy,
                                      const std::filesystem::path& noteFile, HistoryName name);

// The text of a file of the history, line breaks as the file has them: a version's decoded
// from UTF-8 (U+FFFD for bytes that are no UTF-8), a data file copy's as the data file is read.
// Throws NoteFileError when it cannot be read (never through a link).
[[nodiscard]] std::u16string ReadHistoryText(const HistoryFile& file);

// Removes what this machine's version writes killed half-way left in `folder`: the temporary
// files of the history's own names for `machine`, and nothing else (another machine's may be
// being written now).
void RemoveLeftoverVersionWrites(const std::filesystem::path& folder, std::string_view machine);

// Removes a file of the history; false when it cannot.
bool RemoveHistoryFile(const HistoryFile& file);

}  // namespace vokil
