// The copies of the data file that the note keeps beside it before a write replaces what someone
// else wrote, or before a reload replaces what the user typed: one copy for each distinct content,
// and no more than kKeptCopiesPerKind of each kind, so that a script that rewrites the file every
// second while the user types does not fill the folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/store/note_file.h"

namespace vokil {

// How many copies of one kind ("edited", "typed", ...) the note keeps of one data file; past
// that, the oldest of that kind goes.
inline constexpr int kKeptCopiesPerKind = 20;

// Whether a copy past the cap may go, asked of the copy's values as they read back: true when
// the note or the data file still holds every line of its text, so that nothing goes with it.
// A copy that does not read as a note is never asked, and stays.
using KeptCopyRemovable = std::function<bool(const NoteState& copy)>;

// Copies the data file at `path` aside as KeepCopyOfNoteFile does, unless a copy of the same kind
// already holds the very same bytes: then that copy's path is returned and nothing new is made.
// Past the cap the oldest copies of the kind go that `removable` lets go (every one, oldest
// first, when it is empty); `pilingUp`, when given, receives how many the kind holds beyond the
// cap because they hold words that nothing else does (0 within the cap). Throws NoteFileError,
// leaving no new copy, when the copy cannot be made.
// With `machine` (MachineName), the copy goes into the data file's history (note_history.h),
// named for that machine, and the cap counts that machine's copies of the kind there; a copy
// that cannot be moved there stays beside the data file.
std::filesystem::path KeepDistinctCopyOfNoteFile(const std::filesystem::path& path,
                                                 const char* kind,
                                                 const KeptCopyRemovable& removable = {},
                                                 std::size_t* pilingUp = nullptr,
                                                 std::string_view machine = {});

// Writes the note `values` with the text that `text` hands over into a new file beside the data
// file at `path`, named as KeepCopyOfNoteFile names its copies and with the data file's
// permissions, unless a copy of the same kind already holds the same bytes. The cap is kept as
// KeepDistinctCopyOfNoteFile keeps it. Returns the copy's path. Throws NoteFileError when it
// cannot.
std::filesystem::path KeepNoteAside(const std::filesystem::path& path, const NoteState& values,
                                    const TextPieces& text, NoteEncoding encoding, const char* kind,
                                    const KeptCopyRemovable& removable = {},
                                    std::size_t* pilingUp = nullptr,
                                    std::string_view machine = {});

}  // namespace vokil
