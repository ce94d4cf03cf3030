/*
 * Runs the life of one sticky-note window: it restores the note from its file, saves it when edits
 * settle or the window closes, and keeps the window reachable on the current screens. Form1 acts
 * only through WindowServices, which supplies geometry, text, dialogs, timers and exit. Load has
 * to come first, because it claims the file and fills the window that later saves read back.
 * lastWritten_ links the save paths: restoring and each successful write set it, and an autosave
 * is skipped while the window still matches it.
 */
#include "window/note_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "store/note_file.h"

namespace vokil {
namespace {

// Form1's design, in twips.
constexpr float kDesignClientLeft = 2295;
constexpr float kDesignClientTop = 1755;
constexpr float kDesignClientWidth = 6780;
constexpr float kDesignClientHeight = 4125;
constexpr float kDesignTextWidth = 6735;
constexpr float kDesignTextHeight = 4095;
constexpr char16_t kDesignFontName[] = u"ＭＳ Ｐゴシック";
constexpr float kDesignFontSize = 12;
constexpr int kTimerInterval = 100;
// Long enough that typing and dragging are over, short enough that little is lost in a crash.
constexpr int kSettleDelay = 2000;
// However the typing goes on, what was typed is on disk this long after its first change.
constexpr int kLongestSettleDelay = 10000;

// A null pointer stands for something thrown that is not a std::exception, so there is no message
// to show. Otherwise the what() bytes are read as UTF-8.
QString FailureText(const std::exception* failure) {
  return failure ? QString::fromUtf8(failure->what()) : QStringLiteral("不明なエラー");
}

}  // namespace

// The size may come from a note file, so NaN, infinity, zero, negative and oversized values fall
// back to the design size of 12. kLargestFontSize itself is still accepted.
float UsableFontSize(float points) {
  if (std::isfinite(points) && points > 0.0f && points <= kLargestFontSize) return points;
  return kDesignFontSize;
}

namespace {

// The sums are made in 64 bits, so extreme coordinates cannot overflow. Touching edges do not
// count: a rectangle spanning 0 to 100 does not overlap one that starts at 100.
bool Overlaps(const ScreenArea& a, const ScreenArea& b) {
  return std::int64_t{a.left} < std::int64_t{b.left} + b.width &&
         std::int64_t{b.left} < std::int64_t{a.left} + a.width &&
         std::int64_t{a.top} < std::int64_t{b.top} + b.height &&
         std::int64_t{b.top} < std::int64_t{a.top} + a.height;
}

// How far `frame` lies from `screen`, as the squared gap between the two rectangles.
double Distance(const ScreenArea& frame, const ScreenArea& screen) {
  // The gap along one axis, or 0 where the spans meet or overlap. A frame starting at 2000 beside
  // a screen spanning 0 to 1920 has a gap of 80, which adds 6400 to the squared distance.
  const auto gap = [](double start, double length, double otherStart, double otherLength) {
    if (start + length <= otherStart) return otherStart - (start + length);
    if (otherStart + otherLength <= start) return start - (otherStart + otherLength);
    return 0.0;
  };
  const double dx = gap(frame.left, frame.width, screen.left, screen.width);
  const double dy = gap(frame.top, frame.height, screen.top, screen.height);
  return dx * dx + dy * dy;
}

// The low bound wins if the bounds cross, so a size clamped from 1 never falls below 1.
std::int32_t Clamp(std::int32_t value, std::int32_t low, std::int32_t high) {
  return std::max(low, std::min(value, high));
}

}  // namespace

// A frame that overlaps any screen, even by one pixel, is returned unchanged, so a note parked
// partly off the edge stays put. Without any screens there is nothing to measure against and the
// frame is also returned as it is.
ScreenArea KeepOnScreen(const ScreenArea& frame, const std::vector<ScreenArea>& screens) {
  if (screens.empty()) return frame;
  for (const ScreenArea& screen : screens) {
    if (Overlaps(frame, screen)) return frame;
  }
  const ScreenArea* nearest = &screens.front();
  for (const ScreenArea& screen : screens) {
    // The strict comparison keeps the earlier screen when two are equally near.
    if (Distance(frame, screen) < Distance(frame, *nearest)) nearest = &screen;
  }
  ScreenArea placed = frame;
  // Size is clamped before position, because the position limits use the placed size. With a
  // screen spanning 0 to 1920, a frame at left 3000 and 400 wide moves to 1920 - 400 = 1520; one
  // 2500 wide shrinks to 1920 and lands at 0.
  placed.width = Clamp(frame.width, 1, nearest->width);
  placed.height = Clamp(frame.height, 1, nearest->height);
  placed.left = Clamp(frame.left, nearest->left, nearest->left + nearest->width - placed.width);
  placed.top = Clamp(frame.top, nearest->top, nearest->top + nearest->height - placed.height);
  return placed;
}

// An empty notePath falls back to NoteFilePath. The path is asked for again at each use rather
// than stored.
Form1::Form1(WindowServices& services, std::function<std::filesystem::path()> notePath)
    : services_(services), notePath_(notePath ? std::move(notePath) : NoteFilePath) {
  services_.SetCaption(QString::fromUtf16(kCaption));
  services_.SetClientGeometry(kDesignClientLeft, kDesignClientTop, kDesignClientWidth,
                              kDesignClientHeight);
  // The text area is sized in pixels, while the client geometry above is passed on in twips.
  services_.SetTextWidth(TwipsToPixels(kDesignTextWidth));
  services_.SetTextHeight(TwipsToPixels(kDesignTextHeight));
  services_.SetFontName(QString::fromUtf16(kDesignFontName));
  services_.SetFontSize(kDesignFontSize);
  services_.SetTimerInterval(kTimerInterval);
  services_.SetSettleDelay(kSettleDelay, kLongestSettleDelay);
}

void Form1::Load() { Guarded(&Form1::StartNote); }

void Form1::StartNote() {
  // If the claim fails, the program quits with code 0 before anything is read, so it counts as a
  // normal exit.
  if (!services_.ClaimNoteFile(notePath_())) {
    services_.Quit(0);
    return;
  }
  RestoreNote();
}

void Form1::Resize() { Guarded(&Form1::FitTextArea); }

// Only the choice to quit despite a failed save ends with exit code 1; a successful save simply
// lets the window close.
CloseAnswer Form1::Unload() {
  const std::optional<QString> failure = TrySaveNote();
  if (!failure) return CloseAnswer::Close;
  // A failed save must not take the note with it: the user decides whether to keep it open.
  const QString message = QStringLiteral(
                              "付箋を保存できませんでした。\n\n%1\n\n"
                              "付箋を開いたままにして、あとでもう一度閉じることも、"
                              "保存せずに終了することもできます。")
                              .arg(*failure);
  if (services_.AskAfterFailedSave(message) == SaveFailureChoice::KeepOpen) {
    return CloseAnswer::KeepOpen;
  }
  services_.Quit(1);
  return CloseAnswer::Close;
}

// Returns nothing on success and the failure text otherwise. It catches everything itself, so a
// failed save at closing or session end does not reach the handler that ends the program.
std::optional<QString> Form1::TrySaveNote() noexcept {
  QString failure;
  try {
    SaveNote();
    return std::nullopt;
  } catch (const std::exception& e) {
    failure = FailureText(&e);
  } catch (...) {
    failure = FailureText(nullptr);
  }
  std::fprintf(stderr, "vokil: %s\n", failure.toUtf8().constData());
  return failure;
}

void Form1::Timer() { Guarded(&Form1::PollCorner); }

void Form1::Settled() { Guarded(&Form1::AutosaveNote); }

void Form1::EndSession() {
  // Nobody is left to answer a dialog when the session ends: a failure goes to stderr only.
  services_.Quit(TrySaveNote() ? 1 : 0);
}

void Form1::Abandoned() { Guarded(&Form1::AutosaveNote); }

// Event handlers run through here so that no exception escapes into the caller; whatever a handler
// lets through is reported and ends the program.
void Form1::Guarded(void (Form1::*handler)()) noexcept {
  try {
    (this->*handler)();
  } catch (const std::exception& failure) {
    ReportUnhandledFailure(&failure);
  } catch (...) {
    ReportUnhandledFailure(nullptr);
  }
}

void Form1::FitTextArea() {
  // A minimized window has no useful client size, so the text area keeps its last one.
  if (services_.State() == WindowState::Minimized) return;
  services_.SetTextWidth(services_.ClientWidth());
  services_.SetTextHeight(services_.ClientHeight());
}

void Form1::RestoreNote() {
  const std::filesystem::path path = notePath_();
  std::error_code error;
  // A file that cannot even be looked at is read, so that the failure is reported.
  if (std::filesystem::exists(path, error) || error) {
    const NoteState note = ReadNoteFile(path);
    BlankOnStart = note.BlankOnStart;
    StayOnTop = note.StayOnTop;
    CornerFocus = note.CornerFocus;
    services_.SetFontSize(UsableFontSize(note.FontSize));
    services_.SetWidth(note.Width);
    services_.SetLeft(note.Left);
    services_.SetHeight(note.Height);
    services_.SetTop(note.Top);
    // Has to follow the four geometry setters, since it reads the frame back from the window, and
    // precede PlaceOnTop, which passes on the position it finds.
    MoveOntoScreen();
    if (BlankOnStart != 1) services_.SetText(note.Text);
    if (CornerFocus == 1) services_.EnableTimer();
    if (StayOnTop == 1) PlaceOnTop();
    // What the file holds now; a note left untouched is not written again before the close.
    lastWritten_ = CollectNote();
  }
  FitTextArea();
}

void Form1::PlaceOnTop() {
  const HWND window = services_.Handle();
  const std::int32_t left = TwipsToPixels(services_.Left());
  const std::int32_t top = TwipsToPixels(services_.Top());
  const std::int32_t width = TwipsToPixels(services_.Width());
  const std::int32_t height = TwipsToPixels(services_.Height());
  // SetWindowPos takes pixels, hence the conversions above. SWP_NOACTIVATE raises the note without
  // taking the focus from the active window.
  services_.SetWindowPos(window, HWND_TOPMOST, left, top, width, height,
                         SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void Form1::SaveNote() {
  // Comes before CollectNote so that the saved geometry is that of the normal window, not of a
  // minimized or maximized one.
  services_.SetStateNormal();
  const std::filesystem::path path = notePath_();
  const NoteState note = CollectNote();
  WriteNoteFile(path, note);
  lastWritten_ = note;
}

// A NoteFileError is only logged here, and lastWritten_ stays as it was, so the next autosave
// tries again. Other exceptions pass on to Guarded and end the program.
void Form1::AutosaveNote() {
  const NoteState note = CollectNote();
  if (lastWritten_ == note) return;
  try {
    WriteNoteFile(notePath_(), note);
    lastWritten_ = note;
  } catch (const NoteFileError& failure) {
    std::fprintf(stderr, "vokil: %s\n", failure.what());
  }
}

NoteState Form1::CollectNote() const {
  NoteState note;
  note.FontSize = static_cast<float>(services_.FontSize());
  note.Width = services_.Width();
  note.Left = services_.Left();
  note.Height = services_.Height();
  note.Top = services_.Top();
  note.Text = services_.Text();
  note.BlankOnStart = BlankOnStart;
  note.StayOnTop = StayOnTop;
  note.CornerFocus = CornerFocus;
  return note;
}

void Form1::MoveOntoScreen() {
  const ScreenArea frame{TwipsToPixels(services_.Left()), TwipsToPixels(services_.Top()),
                         TwipsToPixels(services_.Width()), TwipsToPixels(services_.Height())};
  const ScreenArea placed = KeepOnScreen(frame, services_.Screens());
  // Only changed values are written back, because a round trip through whole pixels could alter a
  // twips value that needed no correction.
  if (placed.width != frame.width) services_.SetWidth(placed.width * TwipsPerPixel);
  if (placed.left != frame.left) services_.SetLeft(placed.left * TwipsPerPixel);
  if (placed.height != frame.height) services_.SetHeight(placed.height * TwipsPerPixel);
  if (placed.top != frame.top) services_.SetTop(placed.top * TwipsPerPixel);
}

void Form1::PollCorner() {
  POINT point;
  services_.GetCursorPos(&point);
  // Only the exact pixel (0, 0) counts; a pointer at (1, 0) does nothing. RestoreNote enables the
  // timer only when CornerFocus is 1.
  if (point.x == 0 && point.y == 0) services_.SetFocus();
}

// Quit comes last, so the user is told why before the program is asked to end with code 1.
void Form1::ReportUnhandledFailure(const std::exception* failure) noexcept {
  const QString text = FailureText(failure);
  std::fprintf(stderr, "vokil: %s\n", text.toUtf8().constData());
  services_.ShowFailure(
      QStringLiteral("予期しないエラーが発生したため、付箋を終了します。\n\n%1").arg(text));
  services_.Quit(1);
}

}  // namespace vokil
