// The copies of the data file that the note keeps beside it before a write replaces what someone
// else wrote, or before a reload replaces what the user typed: one copy for each distinct content,
// and no more than kKeptCopiesPerKind of each kind, so that a script that rewrites the file every
// second while the user types does not fill the folder.
#pragma once

#include <filesystem>

#include "core/store/note_file.h"

namespace vokil {

// How many copies of one kind ("edited", "typed", ...) the note keeps of one data file; past
// that, the oldest of that kind goes.
inline constexpr int kKeptCopiesPerKind = 20;

// Copies the data file at `path` aside as KeepCopyOfNoteFile does, unless a copy of the same kind
// already holds the very same bytes: then that copy's path is returned and nothing new is made.
// Throws NoteFileError, leaving no new copy, when the copy cannot be made.
std::filesystem::path KeepDistinctCopyOfNoteFile(const std::filesystem::path& path,
                                                 const char* kind);

// Writes the note `values` with the text that `text` hands over into a new file beside the data
// file at `path`, named as KeepCopyOfNoteFile names its copies, unless a copy of the same kind
// already holds the same bytes. Returns the copy's path. Throws NoteFileError when it cannot.
std::filesystem::path KeepNoteAside(const std::filesystem::path& path, const NoteState& values,
                                    const TextPieces& text, NoteEncoding encoding,
                                    const char* kind);

}  // namespace vokil
