// libFuzzer target for the data file reader: any bytes give a NoteState or a NoteFileError,
// never a crash, a hang or a sanitizer report. What reads also survives a write and a read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "store/note_file.h"
#include "store/note_format.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();  // libFuzzer keeps the input that got here
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vokil::internal::FormatNoteBytes;
  using vokil::internal::ParseNoteBytes;
  const QString path = QStringLiteral("/fuzz/vokil.dat");
  vokil::NoteState state;
  try {
    state =
        ParseNoteBytes(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), path);
  } catch (const vokil::NoteFileError&) {
    return 0;
  }
  // Every number read is finite, so the state formats, and one state has one spelling.
  const QByteArray written = FormatNoteBytes(state, path);
  const vokil::NoteState again = ParseNoteBytes(written, path);
  Check(again == state);
  Check(FormatNoteBytes(again, path) == written);
  return 0;
}
