// The copies of the data file that sync tools leave beside it when two machines changed it at
// once (Syncthing, Dropbox, Nextcloud and ownCloud, Seafile), told by their names alone.
#pragma once

#include <filesystem>
#include <vector>

#include "core/store/note_file.h"

namespace vokil {

// Whether `name` (a file name, no folder) is one a sync tool gives a conflict copy of the data
// file named `noteName`, such as "vokil.sync-conflict-20240601-101500-ABCDEFG.dat" or
// "vokil (Hana's conflicted copy 2024-06-01).dat" for "vokil.dat".
[[nodiscard]] bool IsConflictCopyName(const std::filesystem::path& name,
                                      const std::filesystem::path& noteName);

// What stands beside the data file under conflict copies' names.
struct ConflictCopySurvey {
  // The regular files of their own (no link, no other names), in the order of their names:
  // to be read with ReadUnlinkedNoteFile, which looks at each again as it reads it.
  std::vector<std::filesystem::path> copies;
  // The others, in the order of their names, each with why it is not read: kLink (a symbolic
  // link, a junction, a hard link: it could lead to any file the user may read),
  // kNotRegularFile (a folder, a pipe...) or kSystem (it could not be looked at), step kRead and
  // the path of the name beside the data file.
  std::vector<NoteFileFailure> skipped;
};

// The names beside the data file at `path` (its target's folder, links followed) that are
// conflict copies' of it, each looked at without following it. Empty when the folder cannot be
// listed.
[[nodiscard]] ConflictCopySurvey SurveyConflictCopies(const std::filesystem::path& path);

// SurveyConflictCopies's copies alone.
[[nodiscard]] std::vector<std::filesystem::path> FindConflictCopies(
    const std::filesystem::path& path);

}  // namespace vokil
