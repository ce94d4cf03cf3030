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
// fit. `reading`, when given, receives the file's encoding, whether its text decoded, and whether
// the text was in the form the note writes.
NoteState ParseNoteBytes(std::string_view bytes, std::string_view path_for_messages,
                         NoteFileReading* reading = nullptr);

// Where the bytes of a file being written go, in order.
class ByteSink {
 public:
  virtual void Append(std::string_view bytes) = 0;
  // Forgets every byte appended so far: the file is written again from its start.
  virtual void StartOver() = 0;

 protected:
  ~ByteSink() = default;
};

// Records 1 and 2 and the opening quote of record 3: the file's bytes before the text. Throws
// NoteFileError, naming `path_for_messages` (UTF-8), for a number that is not finite, since the
// reader would refuse the file.
std::string FormatNoteNumbers(const NoteState& state, std::string_view path_for_messages);

// Writes a whole file into `out`: `numbers` (FormatNoteNumbers), the text that `text` hands over
// and the record's end, in `encoding`, but UTF-8 after kUtf8Bom when code page 932 cannot hold
// the text or its bytes would read back as UTF-8. The bytes go out in blocks of a few hundred
// KiB, encoded into one buffer that is used again for each, so that a large note is never held
// a second time as bytes. A text that turns out to need UTF-8 once code page 932 was begun is
// started over (StartOver) and passed over again.
void WriteNoteBytes(std::string_view numbers, const TextPieces& text, NoteEncoding encoding,
                    ByteSink& out);

// The bytes of a file holding `state`, whole, as WriteNoteBytes writes them.
std::string FormatNoteBytes(const NoteState& state, std::string_view path_for_messages,
                            NoteEncoding encoding = NoteEncoding::Cp932);

}  // namespace vokil::internal
