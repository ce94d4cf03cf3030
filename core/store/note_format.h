// The data file's bytes, without the file: parsing and formatting the three records. Internal to
// the store; exposed for tests, the fuzzer and benchmarks, which need no file I/O.
#pragma once

#include <string>
#include <string_view>

#include "core/store/note_file.h"

namespace vokil::internal {

// The mark that starts a file written as UTF-8. A file without it is code page 932.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Reads the nine fields from the bytes of a whole file. Throws NoteFileError, naming
// `path_for_messages` (UTF-8), when the bytes run out before the ninth field or a number does not
// fit. `reading`, when given, receives the file's encoding and whether its text decoded.
NoteState ParseNoteBytes(std::string_view bytes, std::string_view path_for_messages,
                         NoteFileReading* reading = nullptr);

// The bytes of a file holding `state`: in `encoding`, but UTF-8 after kUtf8Bom when code page 932
// cannot hold the text. Throws NoteFileError, naming `path_for_messages` (UTF-8), for a number
// that is not finite, since the reader would refuse the file.
std::string FormatNoteBytes(const NoteState& state, std::string_view path_for_messages,
                            NoteEncoding encoding = NoteEncoding::Cp932);

}  // namespace vokil::internal
