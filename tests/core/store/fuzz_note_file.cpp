// libFuzzer target for the data file reader: any bytes give a NoteState or a NoteFileError,
// never a crash, a hang or a sanitizer report. What reads also survives a write and a read, and
// is written the same when its text is handed over in pieces. The read in parts gives what the
// whole bytes give, or gives up. The text read is merged by lines
// too: merging a text with itself or with the base gives it back, and a union loses no line; its
// lines' keys are the same from pieces of any size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/store/note_file.h"
#include "core/store/note_format.h"
#include "core/window/line_hashes.h"
#include "core/window/line_merge.h"
#include "core/window/text_edits.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();  // libFuzzer keeps the input that got here
}

class Collected final : public vokil::internal::ByteSink {
 public:
  void Append(std::string_view bytes) override { bytes_.append(bytes); }
  void StartOver() override { bytes_.clear(); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The file `state` makes when its text comes in pieces of `size` code units, cut anywhere.
std::string WrittenInPieces(const vokil::NoteState& state, std::string_view path,
                            vokil::NoteEncoding encoding, std::size_t size) {
  const std::u16string_view text = state.Text;
  Collected out;
  vokil::internal::WriteNoteBytes(
      vokil::internal::FormatNoteNumbers(state, path),
      [&](const auto& take) {
        for (std::size_t at = 0; at < text.size(); at += size) take(text.substr(at, size));
      },
      encoding, out);
  return out.bytes();
}

// `text` with its first line moved to its end: a base that differs from it in a real way.
std::u16string Rotated(std::u16string_view text) {
  const std::size_t end = text.find(u"\r\n");
  if (end == std::u16string_view::npos) return std::u16string(text);
  return std::u16string(text.substr(end + 2)) + u"\r\n" + std::u16string(text.substr(0, end));
}

void CheckMerges(const std::u16string& text) {
  // The keys of the text's lines are the same however its pieces are cut.
  const vokil::LineHashes keys = vokil::LineHashes::Of(text);
  for (const std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
    vokil::LineHasher hasher;
    for (std::size_t at = 0; at < text.size(); at += size) hasher.Add(text.substr(at, size));
    Check(std::move(hasher).Finish() == keys);
  }
  const std::u16string base = Rotated(text);
  for (const auto& [mine, theirs] :
       {std::pair{&text, &text}, std::pair{&base, &text}, std::pair{&text, &base}}) {
    const auto merged = vokil::MergeLines(base, *mine, *theirs);
    if (!merged) return;  // too far apart to merge: no merge at all
    Check(merged->text == text && !merged->clashed);
  }
  const auto united = vokil::UniteLines(text, base);
  Check(!united || (vokil::HoldsEveryLine(*united, text) && vokil::HoldsEveryLine(*united, base)));
}

// The edits between the text and another one turn each into the other, and fit it.
void CheckEdits(const std::u16string& text) {
  const std::u16string other = Rotated(text);
  for (const auto& [from, to] : {std::pair{&text, &other}, std::pair{&other, &text}}) {
    const auto edits = vokil::TextEditsBetween(*from, *to);
    if (!edits) continue;  // too far apart: put in whole
    Check(vokil::EditsFit(*edits, *from) && vokil::TextAfterEdits(*from, *edits) == *to);
  }
}

}  // namespace

// The bytes read in parts of `part` bytes, as ReadNoteFile reads a file first.
std::optional<vokil::NoteState> ReadCut(std::string_view bytes, std::size_t part,
                                        vokil::NoteFileReading* reading) {
  vokil::internal::NoteStreamReader stream(std::int64_t(bytes.size()));
  for (std::size_t at = 0; at < bytes.size(); at += part) {
    if (!stream.Take(bytes.substr(at, part))) break;
  }
  return stream.Finish(reading);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vokil::internal::FormatNoteBytes;
  using vokil::internal::ParseNoteBytes;
  const std::string_view path = "/fuzz/vokil.dat";
  vokil::NoteState state;
  vokil::NoteFileReading reading;
  try {
    state =
        ParseNoteBytes(std::string_view(reinterpret_cast<const char*>(data), size), path, &reading);
  } catch (const vokil::NoteFileError&) {
    Check(!ReadCut(std::string_view(reinterpret_cast<const char*>(data), size), 3, nullptr));
    return 0;
  }
  for (const std::size_t part : {std::size_t{1}, 1 + size % 7, size + 1}) {
    vokil::NoteFileReading cut_reading;
    const auto cut =
        ReadCut(std::string_view(reinterpret_cast<const char*>(data), size), part, &cut_reading);
    Check(!cut || (*cut == state && cut_reading.encoding == reading.encoding &&
                   cut_reading.undecodable == reading.undecodable && !reading.irregular));
  }
  // Every number read is finite, so the state formats in the encoding it was read in; what is
  // written decodes, reads back as the same state in the note's own form (neither irregular nor
  // unfinished), stays UTF-8 once UTF-8, and has one spelling.
  const std::string written = FormatNoteBytes(state, path, reading.encoding);
  vokil::NoteFileReading again_reading;
  const vokil::NoteState again = ParseNoteBytes(written, path, &again_reading);
  Check(again == state);
  Check(!again_reading.undecodable);
  Check(!again_reading.irregular && !again_reading.unfinished);
  Check(reading.encoding != vokil::NoteEncoding::Utf8 ||
        again_reading.encoding == vokil::NoteEncoding::Utf8);
  Check(FormatNoteBytes(again, path, again_reading.encoding) == written);
  Check(WrittenInPieces(state, path, reading.encoding, 1 + size % 5) == written);
  CheckMerges(state.Text);
  CheckEdits(state.Text);
  return 0;
}
