// The note's data file: where it lives, and how its three records are read and written.
// Everything the note keeps between runs goes through here; nothing here touches a window.
#pragma once

#include <QString>
#include <cstdint>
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

// The data file's name inside the program's directory.
inline constexpr char kNoteFileName[] = "vokil.dat";

// Joins a directory and "vokil.dat" with one separator, adding none when the directory already
// ends in one ("C:\" or "/"). A directory written with backslashes gets a backslash.
QString JoinNoteFilePath(const QString& directory);

// The data file's full path: "vokil.dat" in the directory of the real executable (symbolic links
// resolved). Throws NoteFileError when the executable's path cannot be found.
QString NoteFilePath();

// Reads the whole file and closes it before returning. Throws NoteFileError when the file cannot
// be opened or read, runs out before the ninth field, or holds a number that does not fit.
NoteState ReadNoteFile(const QString& path);

// Replaces the file with the three records of `state`, atomically: on any failure the earlier
// file stays as it was and NoteFileError is thrown. A symbolic link's target is replaced.
void WriteNoteFile(const QString& path, const NoteState& state);

}  // namespace vokil
