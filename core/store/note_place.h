// Where the note lives: beside the program whenever its folder takes new files (the portable
// note: a copied folder, a USB stick, a build folder), else in the user's own data folder, so that
// a note installed for everyone (/usr/bin, C:\Program Files) can still save. Decided once, by the
// program's start: the note never moves to another file while it runs.
#pragma once

#include <filesystem>
#include <optional>

namespace vokil {

// The data file's full path: "vokil.dat" in the directory of the real executable (symbolic links
// resolved) when that folder takes new files; otherwise "vokil.dat" in the user's own folder for
// the note (UserNoteFolder), as PlaceNoteFile decides. Throws NoteFileError when the executable's
// path cannot be found.
std::filesystem::path NoteFilePath();

// The user's own folder for the note: $XDG_DATA_HOME/vokil, or ~/.local/share/vokil when that is
// unset or not absolute; %LOCALAPPDATA%\vokil on Windows. Nothing when none can be named.
std::optional<std::filesystem::path> UserNoteFolder();

// The user's own folder for what the note keeps of its runs (which sync tools do not carry):
// $XDG_STATE_HOME/vokil, or ~/.local/state/vokil when that is unset or not absolute; on Windows
// the same folder as UserNoteFolder. Nothing when none can be named.
std::optional<std::filesystem::path> UserStateFolder();

// "vokil.dat" in `programDirectory` when a new file can be made there (the portable note, which
// moves with its folder), or when there is no user folder; otherwise "vokil.dat" in
// `userFolder`, made when missing (with the folders above it that are missing, each private to
// the user), which takes a vokil.dat found next to the program as its first contents (a copy:
// the program's folder is left as it is). When the user folder cannot be made or written, still
// the file in it: the save then says why, naming that folder.
std::filesystem::path PlaceNoteFile(const std::filesystem::path& programDirectory,
                                    const std::optional<std::filesystem::path>& userFolder);

}  // namespace vokil
