// The data file's bytes, without the file: parsing and formatting the three records. Internal to
// the store; exposed for tests, the fuzzer and benchmarks, which need no file I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Reads the nine fields from a file's bytes handed over part by part, and decodes the text
// straight into the note's string as the parts come, so that a read holds the file's bytes only a
// part at a time (a few hundred KiB) and fills new memory once, with the text. It takes the file
// the note writes: code page 932 or UTF-8 after its mark, the text quoted, its quotes doubled,
// nothing after it but blanks and line ends. Any other file (a field that does not read, another
// form of the text, UTF-8 without its mark, UTF-16) it gives up on as soon as it can tell, and
// the caller reads the whole bytes with ParseNoteBytes. What it gives is what ParseNoteBytes
// gives for the same bytes.
class NoteStreamReader {
 public:
  // `expectedSize`: the file's size as the system said before the read, to make room for the
  // text once; a file that grew meanwhile is read whole all the same.
  explicit NoteStreamReader(std::int64_t expectedSize) : expected_(expectedSize) {}

  // Takes the next bytes of the file. False once it has given up: no more are needed.
  [[nodiscard]] bool Take(std::string_view part);

  // After the last part: the file's values, and in `reading` what ParseNoteBytes would say of
  // it; nothing when it gave up.
  [[nodiscard]] std::optional<NoteState> Finish(NoteFileReading* reading = nullptr);

 private:
  enum class Stage { kHead, kText, kQuote, kAfter, kGaveUp };

  void TakeHead(std::string_view& part);
  void ReadHead();
  void TakeText(std::string_view& part);
  void Gather(std::string_view text);
  void Flush(bool last);
  void GiveUp();

  std::int64_t expected_;
  Stage stage_ = Stage::kHead;
  std::string head_;    // the bytes up to the first quote, while they come
  std::string staged_;  // text bytes not yet both decoded and scanned
  std::size_t decoded_ = 0;  // of staged_: bytes decoded
  std::size_t scanned_ = 0;  // of staged_: bytes scanned as UTF-8
  bool utf8_ = false;        // after UTF-8's mark
  bool replaced_ = false;    // the decoder made U+FFFD
  bool checking_ = true;     // without the mark: the text so far is well-formed UTF-8
  bool wide_ = false;        // ... with a character from U+0800 up
  bool nonAscii_ = false;    // a byte from 0x80 up
  NoteState state_;
};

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
