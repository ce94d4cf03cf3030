// Taking another writer's one-line change into a large note on the Qt services, shown on Qt's
// offscreen platform (or another one): the whole merged text through SetText, against the
// edits that TextEditsBetween finds, applied with ApplyTextEdits, measured in the same run and
// interleaved (A B A B), each until the toolkit has handled what the change set off. The edits'
// side pays for reading the text area's text and for the diff too.
//
// Beside it, what a save's read of a large text costs: the toolkit's document gives its text
// whole (one copy as long as the text, which is a save's peak) or through a cursor's selections
// piece by piece (a piece's copy at a time), on a document of the same text; and the note's own
// read (ReadText: the whole copy, its breaks made CR LF, handed over in pieces).
//
//   vokil_text_edits_bench [--units 4000000] [--rounds 9] [--platform offscreen]
//
// Prints two lines: "text_edits units=... set_text_ms=... edits_ms=... edits_vs_set_text=...",
// the medians of the rounds, and their ratio; "text_read units=... whole_ms=... pieces_ms=...
// note_ms=... pieces_vs_whole=...", the same for the reads.
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/japanese_text.h"
#include "core/window/text_edits.h"
#include "core/window/window_services.h"
#include "platform/qt/qt_window_services.h"

namespace {

using namespace vokil;

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The window logic of the benchmark: the note goes in at Load; once the window shows, the
// rounds run and the program quits.
class Bench final : public WindowEvents {
 public:
  Bench(WindowServices& services, std::u16string note, std::u16string merged, int rounds)
      : services_(services), texts_{std::move(note), std::move(merged)}, rounds_(rounds) {}

  double setTextMs = 0, editsMs = 0, wholeMs = 0, piecesMs = 0, noteMs = 0;
  bool failed = false;

  void Load() override {
    failed = !services_.SetText(texts_[0]);
    services_.SetRecheckDelay(0);
  }
  void Resize() override {}
  CloseAnswer Unload() override { return CloseAnswer::Close; }
  void Timer() override {}
  void Settled() override {}
  void EndSession() override {}
  void Abandoned() override {}
  void NoteFileChanged() override {}
  void MenuChosen(NoteMenuEntry) override {}
  void Recheck() override {
    QCoreApplication::processEvents();
    std::vector<double> setText, edits;
    // Every step turns the note into the other text, so that each one changes the line.
    for (int round = 0; round < rounds_ && !failed; ++round) {
      setText.push_back(Timed([this] { return services_.SetText(Next()); }));
      edits.push_back(Timed([this] { return ByEdits(Next()); }));
    }
    if (!setText.empty()) {
      setTextMs = Median(setText) * 1000;
      editsMs = Median(edits) * 1000;
    }
    TimeReads();
    services_.Quit(0);
  }

 private:
  const std::u16string& Next() { return texts_[shown_ ^= 1]; }

  bool ByEdits(const std::u16string& text) {
    std::u16string held;
    services_.ReadText([&held](std::u16string_view piece) { held += piece; });
    const auto found = TextEditsBetween(held, text);
    return found && services_.ApplyTextEdits(*found);
  }

  // The document's text whole and in pieces, alternately; each read's units are summed so
  // that neither read can be left out.
  void TimeReads() {
    QPlainTextEdit edit;
    edit.setPlainText(
        QString::fromUtf16(texts_[0].data(), static_cast<qsizetype>(texts_[0].size())));
    QTextDocument* document = edit.document();
    const qsizetype expected = document->characterCount() - 1;
    std::vector<double> whole, pieces, note;
    const std::size_t noteUnits = texts_[shown_].size();
    for (int round = 0; round < rounds_ && !failed; ++round) {
      whole.push_back(
          Timed([document, expected] { return document->toRawText().size() == expected; }));
      pieces.push_back(Timed([document, expected] { return ReadInPieces(*document) == expected; }));
      note.push_back(Timed([this, noteUnits] {
        std::size_t units = 0;
        services_.ReadText([&units](std::u16string_view piece) { units += piece.size(); });
        return units == noteUnits;
      }));
    }
    if (whole.empty()) return;
    wholeMs = Median(whole) * 1000;
    piecesMs = Median(pieces) * 1000;
    noteMs = Median(note) * 1000;
  }

  static qsizetype ReadInPieces(QTextDocument& document) {
    constexpr int kPiece = 256 * 1024;
    const int end = document.characterCount() - 1;
    QTextCursor cursor(&document);
    qsizetype read = 0;
    for (int at = 0; at < end; at += kPiece) {
      cursor.setPosition(at);
      cursor.setPosition(std::min(end, at + kPiece), QTextCursor::KeepAnchor);
      read += cursor.selectedText().size();
    }
    return read;
  }

  template <typename Step>
  double Timed(Step step) {
    const double start = Seconds();
    if (!step()) failed = true;
    QCoreApplication::processEvents();
    return Seconds() - start;
  }

  WindowServices& services_;
  std::u16string texts_[2];
  int shown_ = 0;
  int rounds_;
};

}  // namespace

int main(int argc, char** argv) {
  std::size_t units = 4'000'000;
  int rounds = 9;
  const char* platform = "offscreen";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--units")) units = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--platform")) platform = argv[i + 1];
  }
  // About two bytes of code page 932 a unit.
  std::u16string note = bench::JapaneseText(static_cast<std::int64_t>(units) * 2);
  std::u16string merged = note;
  const std::size_t lineEnd = merged.find(u"\r\n", merged.size() / 2);
  merged.insert(lineEnd, u"、折り返し電話");
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  const auto services = CreateQtWindowServices(qtArgc, qtArgv, platform);
  Bench bench(*services, std::move(note), std::move(merged), rounds);
  services->Run(bench);
  if (bench.failed) {
    std::fprintf(stderr, "vokil_text_edits_bench: a text did not go in\n");
    return 1;
  }
  std::printf("text_edits units=%zu set_text_ms=%.2f edits_ms=%.2f edits_vs_set_text=%.4f\n", units,
              bench.setTextMs, bench.editsMs, bench.editsMs / bench.setTextMs);
  std::printf(
      "text_read units=%zu whole_ms=%.2f pieces_ms=%.2f note_ms=%.2f pieces_vs_whole=%.4f\n", units,
      bench.wholeMs, bench.piecesMs, bench.noteMs, bench.piecesMs / bench.wholeMs);
  return 0;
}
