#include "core/window/note_window.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "core/store/note_file.h"
#include "core/window/failure_text.h"
#include "core/window/text_format.h"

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

// A path as the note shows it.
std::u16string Shown(const std::filesystem::path& path) { return DisplayPath(path); }

// The same for standard error.
std::string ShownUtf8(const std::filesystem::path& path) { return ToUtf8(DisplayPath(path)); }

// The failure's English line, for standard error.
const char* FailureText(const std::exception* failure) {
  return failure ? failure->what() : "unknown failure";
}

// The failure as the user reads it: in Japanese where the store said what went wrong.
std::u16string FailureWords(const std::exception* failure) {
  const auto* store = dynamic_cast<const NoteFileError*>(failure);
  if (!store) return failure ? FromUtf8(FailureText(failure)) : u"不明なエラーです。";
  const NoteFileFailure& details = store->failure();
  if (details.problem == NoteFileProblem::kSystem && details.systemError == 0) {
    return FromUtf8(FailureText(failure));  // a failure that carries no details
  }
  std::u16string words;
  if (!details.path.empty()) words = Format(u"ファイル：%1\n", {Shown(details.path)});
  return words + DescribeFailure(details);
}

}  // namespace

float UsableFontSize(float points) {
  if (std::isfinite(points) && points > 0.0f && points <= kLargestFontSize) return points;
  return kDesignFontSize;
}

namespace {

// How far `frame` lies from `screen`, as the squared gap between the two rectangles.
double Distance(const ScreenArea& frame, const ScreenArea& screen) {
  const auto gap = [](double start, double length, double otherStart, double otherLength) {
    if (start + length <= otherStart) return otherStart - (start + length);
    if (otherStart + otherLength <= start) return start - (otherStart + otherLength);
    return 0.0;
  };
  const double dx = gap(frame.left, frame.width, screen.left, screen.width);
  const double dy = gap(frame.top, frame.height, screen.top, screen.height);
  return dx * dx + dy * dy;
}

std::int32_t Clamp(std::int32_t value, std::int32_t low, std::int32_t high) {
  return std::max(low, std::min(value, high));
}

std::int64_t OverlapLength(std::int64_t start, std::int64_t length, std::int64_t otherStart,
                           std::int64_t otherLength) {
  return std::max<std::int64_t>(
      0, std::min(start + length, otherStart + otherLength) - std::max(start, otherStart));
}

std::int64_t OverlapArea(const ScreenArea& a, const ScreenArea& b) {
  return OverlapLength(a.left, a.width, b.left, b.width) *
         OverlapLength(a.top, a.height, b.top, b.height);
}

// The user can take hold of the frame's title bar on `screen`: the frame's top edge lies on it,
// with room for the bar below it and enough of its width on the screen.
bool TitleBarOn(const ScreenArea& frame, const ScreenArea& screen) {
  const std::int64_t top = frame.top;
  return top >= screen.top && top + kGrabPixels <= std::int64_t{screen.top} + screen.height &&
         OverlapLength(frame.left, frame.width, screen.left, screen.width) >= kGrabPixels;
}

// The screen that the frame covers most, or the nearest when it covers none. `screens` is not
// empty.
const ScreenArea& LandingScreen(const ScreenArea& frame, const std::vector<ScreenArea>& screens) {
  const ScreenArea* best = &screens.front();
  for (const ScreenArea& screen : screens) {
    if (OverlapArea(frame, screen) > OverlapArea(frame, *best)) best = &screen;
  }
  if (OverlapArea(frame, *best) > 0) return *best;
  for (const ScreenArea& screen : screens) {
    if (Distance(frame, screen) < Distance(frame, *best)) best = &screen;
  }
  return *best;
}

}  // namespace

ScreenArea KeepOnScreen(const ScreenArea& frame, const std::vector<ScreenArea>& screens) {
  if (screens.empty()) return frame;  // nothing to measure against
  const bool usableSize = frame.width >= kSmallestFrameWidth &&
                          frame.height >= kSmallestFrameHeight;
  const ScreenArea& landing = LandingScreen(frame, screens);
  const bool fitsLanding = frame.width <= landing.width && frame.height <= landing.height;
  const bool grabbable = std::any_of(screens.begin(), screens.end(),
                                     [&](const ScreenArea& s) { return TitleBarOn(frame, s); });
  if (usableSize && fitsLanding && grabbable) return frame;

  ScreenArea placed;
  placed.width = Clamp(frame.width, std::min(kSmallestFrameWidth, landing.width), landing.width);
  placed.height =
      Clamp(frame.height, std::min(kSmallestFrameHeight, landing.height), landing.height);
  placed.left = frame.left;
  placed.top = frame.top;
  if (!TitleBarOn(placed, landing)) {
    placed.left = Clamp(frame.left, landing.left, landing.left + landing.width - placed.width);
    placed.top = Clamp(frame.top, landing.top, landing.top + landing.height - placed.height);
  }
  return placed;
}

Form1::Form1(WindowServices& services, std::function<std::filesystem::path()> notePath)
    : services_(services), notePath_(notePath ? std::move(notePath) : NoteFilePath) {
  services_.SetCaption(kCaption);
  services_.SetClientGeometry(kDesignClientLeft, kDesignClientTop, kDesignClientWidth,
                              kDesignClientHeight);
  services_.SetTextWidth(TwipsToPixels(kDesignTextWidth));
  services_.SetTextHeight(TwipsToPixels(kDesignTextHeight));
  services_.SetFontName(kDesignFontName);
  services_.SetFontSize(kDesignFontSize);
  services_.SetTimerInterval(kTimerInterval);
  services_.SetSettleDelay(kSettleDelay, kLongestSettleDelay);
}

void Form1::Load() { Guarded(&Form1::StartNote); }

void Form1::StartNote() {
  const std::filesystem::path path = notePath_();
  // The claim is on the file that saves replace, whichever link leads to it.
  if (!services_.ClaimNoteFile(ResolveNoteFile(path))) {
    services_.Quit(0);
    return;
  }
  // This note is now the file's only writer, so a temporary file beside it is a killed save's.
  RemoveLeftoverTemporaryFiles(path);
  try {
    RestoreNote();
    return;
  } catch (const NoteFileError& failure) {
    std::fprintf(stderr, "vokil: %s\n", failure.what());
    const std::u16string message =
        Format(u"付箋のファイルを読めませんでした。\n\n%1\n\n"
               u"ファイルには手を付けていません。直してから起動し直すこともできますし、"
               u"「ファイルを移して新しく始める」を選ぶと、このファイルを別の名前で残して、"
               u"新しい付箋で始めます。",
               {FailureWords(&failure)});
    if (services_.AskAfterFailedRead(message) != ReadFailureChoice::StartAfresh) {
      services_.Quit(1);
      return;
    }
  }
  const std::filesystem::path aside = MoveAsideNoteFile(path, "unreadable");
  services_.ShowInformation(
      Format(u"読めなかったファイルは、次の名前で残してあります。\n\n%1", {Shown(aside)}));
  reading_ = {};
  RestoreNote();
}

void Form1::Resize() { Guarded(&Form1::FitTextArea); }

CloseAnswer Form1::Unload() {
  if (!restored_) return CloseAnswer::Close;  // nothing of this run to save
  const std::optional<std::u16string> failure = TrySaveNote();
  ShowSaveFailing(failure.has_value());
  if (!failure) return CloseAnswer::Close;
  // A failed save must not take the note with it: the user decides whether to keep it open.
  const std::u16string message = Format(u"付箋を保存できませんでした。\n\n%1\n\n"
                                       u"付箋の内容は失われていません。"
                                       u"付箋を開いたままにして、あとでもう一度閉じることも、"
                                       u"保存せずに終了することもできます。",
                                       {*failure});
  if (services_.AskAfterFailedSave(message) == SaveFailureChoice::KeepOpen) {
    return CloseAnswer::KeepOpen;
  }
  services_.Quit(1);
  return CloseAnswer::Close;
}

std::optional<std::u16string> Form1::TrySaveNote() noexcept {
  try {
    SaveNote();
    return std::nullopt;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vokil: %s\n", e.what());
    return FailureWords(&e);
  } catch (...) {
    std::fprintf(stderr, "vokil: %s\n", FailureText(nullptr));
    return FailureWords(nullptr);
  }
}

void Form1::Timer() { Guarded(&Form1::PollCorner); }

void Form1::Settled() { Guarded(&Form1::AutosaveNote); }

void Form1::EndSession() {
  // A note that could not be read ends without a write, whatever dialog is open meanwhile.
  if (!restored_) {
    services_.Quit(1);
    return;
  }
  // Nobody is left to answer a dialog when the session ends: a failure goes to stderr only.
  services_.Quit(TrySaveNote() ? 1 : 0);
}

void Form1::Abandoned() {
  // The desktop is gone: no dialog can show and the window must not be touched.
  WriteWhatIsHeld();
}

void Form1::WriteWhatIsHeld() noexcept {
  if (!restored_ || HoldingBadFile()) return;
  try {
    if (!SameAsWritten(CollectDigest())) WriteNote(CollectValues());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "vokil: %s\n", failure.what());
  } catch (...) {
    std::fprintf(stderr, "vokil: %s\n", FailureText(nullptr));
  }
}

void Form1::NoteFileChanged() { Guarded(&Form1::ReloadNoteFile); }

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
  if (services_.State() == WindowState::Minimized) return;
  services_.SetTextWidth(services_.ClientWidth());
  services_.SetTextHeight(services_.ClientHeight());
}

void Form1::RestoreNote() {
  const std::filesystem::path path = notePath_();
  std::error_code error;
  // A file that cannot even be looked at is read, so that the failure is reported.
  if (std::filesystem::exists(path, error) || error) {
    TakeStamp(path);
    NoteState note = ReadNoteFile(path, &reading_);
    TakeOptions(note);
    TakePlaceAndText(std::move(note));
    if (StayOnTop == 1) PlaceOnTop();
  }
  // What the file holds now; a note left untouched is not written again before the close.
  lastWritten_ = CollectDigest();
  restored_ = true;
  services_.WatchNoteFile(path);
  FitTextArea();
}

void Form1::TakeOptions(const NoteState& file) {
  const bool wasOnTop = StayOnTop == 1;
  const bool wasPolling = CornerFocus == 1;
  BlankOnStart = file.BlankOnStart;
  StayOnTop = file.StayOnTop;
  CornerFocus = file.CornerFocus;
  services_.SetFontSize(UsableFontSize(file.FontSize));
  if (CornerFocus == 1 && !wasPolling) services_.EnableTimer();
  if (CornerFocus != 1 && wasPolling) services_.DisableTimer();
  if (StayOnTop != 1 && wasOnTop) {
    services_.SetWindowPos(services_.Handle(), HwndNoTopmost, TwipsToPixels(Frame(kLeft)),
                           TwipsToPixels(Frame(kTop)), TwipsToPixels(Frame(kWidth)),
                           TwipsToPixels(Frame(kHeight)), SwpNoActivate);
  }
}

void Form1::TakePlaceAndText(NoteState&& note) {
  SetFrame(kWidth, note.Width);
  SetFrame(kLeft, note.Left);
  SetFrame(kHeight, note.Height);
  SetFrame(kTop, note.Top);
  MoveOntoScreen();
  if (BlankOnStart != 1) services_.SetText(std::move(note.Text));
}

void Form1::ReloadNoteFile() {
  if (!restored_) return;
  const std::filesystem::path path = notePath_();
  const bool unchanged = stampTrusted_ && StampNoteFile(path) == stamp_;
  if (unchanged) return;  // as this note last read or wrote it
  TakeStamp(path);
  if (!stamp_) return;  // removed: the next save writes it again
  NoteFileReading reading;
  NoteState file;
  try {
    file = ReadNoteFile(path, &reading);
  } catch (const NoteFileError& failure) {
    std::fprintf(stderr, "vokil: %s\n", failure.what());
    unreadableReason_ = SummarizeFailure(failure.failure());
    ShowFileUnreadable(true);
    return;
  }
  ShowFileUnreadable(false);
  if (SameAsWritten(NoteDigest::Of(file))) return;  // what this note wrote
  const NoteDigest mine = CollectDigest();
  const bool wasOnTop = StayOnTop == 1;
  reading_ = reading;
  originalKept_ = false;
  TakeOptions(file);
  const std::optional<NoteDigest> written = lastWritten_;
  if (SameAsWritten(mine)) {
    TakePlaceAndText(std::move(file));
    if (StayOnTop == 1) PlaceOnTop();
    lastWritten_ = CollectDigest();
    return;
  }
  // Both changed: the note keeps its text and place, and the file's other text is kept aside.
  if (StayOnTop == 1 && !wasOnTop) PlaceOnTop();
  const NoteDigest theirs = NoteDigest::Of(file);
  const bool otherText = theirs.textHash != mine.textHash &&
                         (!written || theirs.textHash != written->textHash);
  if (otherText) KeepEditedText(path);
  lastWritten_ = theirs;
}

void Form1::TakeStamp(const std::filesystem::path& path) {
  stamp_ = StampNoteFile(path);
  // File times advance in coarse steps, so a write just after a stamp may leave it as it was:
  // the stamp proves nothing until its time is safely past.
  constexpr std::int64_t kFileTimeStepNs = 1000000000;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  stampTrusted_ = stamp_ && now - stamp_->modifiedNs > kFileTimeStepNs;
}

void Form1::KeepEditedText(const std::filesystem::path& path) noexcept {
  const std::string shown = ShownUtf8(path);
  try {
    const std::string copy = ShownUtf8(KeepCopyOfNoteFile(path, "edited"));
    std::fprintf(stderr,
                 "vokil: %s was edited while the note had changes of its own; the file's text is "
                 "kept in %s\n",
                 shown.c_str(), copy.c_str());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "vokil: %s was edited while the note had changes of its own, and its text "
                 "could not be kept aside: %s\n", shown.c_str(), failure.what());
  }
}

bool Form1::HoldingBadFile() const { return fileUnreadable_ && SameAsWritten(CollectDigest()); }

Form1::NoteDigest Form1::NoteDigest::Of(const NoteState& values, const TextHash& text) {
  NoteDigest digest;
  // Every value but the text, which a copy would keep in memory as long as the digest.
  digest.values.FontSize = values.FontSize;
  digest.values.BlankOnStart = values.BlankOnStart;
  digest.values.StayOnTop = values.StayOnTop;
  digest.values.CornerFocus = values.CornerFocus;
  digest.values.Width = values.Width;
  digest.values.Height = values.Height;
  digest.values.Top = values.Top;
  digest.values.Left = values.Left;
  digest.textHash = text.Value();
  digest.textLength = text.Length();
  return digest;
}

Form1::NoteDigest Form1::NoteDigest::Of(const NoteState& note) {
  TextHash hash;
  hash.Add(note.Text);
  return Of(note, hash);
}

Form1::NoteDigest Form1::CollectDigest() const {
  TextHash hash;
  services_.ReadText([&hash](std::u16string_view piece) { hash.Add(piece); });
  return NoteDigest::Of(CollectValues(), hash);
}

void Form1::PlaceOnTop() {
  const HWND window = services_.Handle();
  const std::int32_t left = TwipsToPixels(Frame(kLeft));
  const std::int32_t top = TwipsToPixels(Frame(kTop));
  const std::int32_t width = TwipsToPixels(Frame(kWidth));
  const std::int32_t height = TwipsToPixels(Frame(kHeight));
  services_.SetWindowPos(window, HwndTopmost, left, top, width, height,
                         SwpShowWindow | SwpNoActivate);
}

void Form1::SaveNote() {
  if (!restored_ || HoldingBadFile()) return;
  services_.SetStateNormal();
  WriteNote(CollectValues());
}

void Form1::AutosaveNote() {
  if (!restored_ || HoldingBadFile()) return;
  if (SameAsWritten(CollectDigest())) return;
  try {
    WriteNote(CollectValues());
    ShowSaveFailing(false);
  } catch (const NoteFileError& failure) {
    std::fprintf(stderr, "vokil: %s\n", failure.what());
    ShowSaveFailing(true);
  }
}

void Form1::WriteNote(const NoteState& values) {
  const std::filesystem::path path = notePath_();
  if (reading_.undecodable && !originalKept_) {
    const std::filesystem::path copy = KeepCopyOfNoteFile(path, "undecodable");
    originalKept_ = true;
    std::fprintf(stderr, "vokil: %s held bytes that are not text; they are kept in %s\n",
                 ShownUtf8(path).c_str(), ShownUtf8(copy).c_str());
  }
  // The text goes from the text area to the file piece by piece, and is hashed on the way for
  // the digest of what the file now holds. A save that starts over hands it over again.
  TextHash hash;
  const TextPieces text = [&](const std::function<void(std::u16string_view)>& take) {
    hash = TextHash();
    services_.ReadText([&](std::u16string_view piece) {
      hash.Add(piece);
      take(piece);
    });
  };
  WriteNoteFile(path, values, text, reading_.encoding);
  lastWritten_ = NoteDigest::Of(values, hash);
  TakeStamp(path);
  fileUnreadable_ = false;  // the notice follows with the save's own
}

void Form1::ShowSaveFailing(bool failing) {
  saveFailing_ = failing;
  ShowCaption();
}

void Form1::ShowFileUnreadable(bool unreadable) {
  fileUnreadable_ = unreadable;
  ShowCaption();
}

void Form1::ShowCaption() {
  std::u16string notice;
  if (saveFailing_) notice += kSaveFailingNotice;
  if (fileUnreadable_) {
    notice += kFileUnreadableNotice;
    if (!unreadableReason_.empty()) notice += u'（' + unreadableReason_ + u'）';
  }
  if (notice == notice_) return;
  notice_ = notice;
  services_.SetCaptionNotice(notice);
}

NoteState Form1::CollectValues() const {
  NoteState note;
  note.FontSize = static_cast<float>(services_.FontSize());
  note.Width = Frame(kWidth);
  note.Left = Frame(kLeft);
  note.Height = Frame(kHeight);
  note.Top = Frame(kTop);
  note.BlankOnStart = BlankOnStart;
  note.StayOnTop = StayOnTop;
  note.CornerFocus = CornerFocus;
  return note;
}

void Form1::MoveOntoScreen() {
  const ScreenArea frame{TwipsToPixels(Frame(kLeft)), TwipsToPixels(Frame(kTop)),
                         TwipsToPixels(Frame(kWidth)), TwipsToPixels(Frame(kHeight))};
  const ScreenArea placed = KeepOnScreen(frame, services_.Screens());
  if (placed.width != frame.width) SetFrame(kWidth, placed.width * TwipsPerPixel);
  if (placed.left != frame.left) SetFrame(kLeft, placed.left * TwipsPerPixel);
  if (placed.height != frame.height) SetFrame(kHeight, placed.height * TwipsPerPixel);
  if (placed.top != frame.top) SetFrame(kTop, placed.top * TwipsPerPixel);
}

float Form1::Frame(Edge edge) const {
  float reported = 0;
  switch (edge) {
    case kLeft: reported = services_.Left(); break;
    case kTop: reported = services_.Top(); break;
    case kWidth: reported = services_.Width(); break;
    case kHeight: reported = services_.Height(); break;
  }
  const std::optional<float>& asked = askedTwips_[edge];
  if (asked && TwipsToPixels(*asked) * TwipsPerPixel == reported) return *asked;
  return reported;
}

void Form1::SetFrame(Edge edge, float twips) {
  switch (edge) {
    case kLeft: services_.SetLeft(twips); break;
    case kTop: services_.SetTop(twips); break;
    case kWidth: services_.SetWidth(twips); break;
    case kHeight: services_.SetHeight(twips); break;
  }
  askedTwips_[edge] = twips;
}

void Form1::PollCorner() {
  POINT point;
  services_.GetCursorPos(&point);
  if (point.x == 0 && point.y == 0 && !services_.IsForeground()) services_.SetFocus();
}

void Form1::ReportUnhandledFailure(const std::exception* failure) noexcept {
  std::fprintf(stderr, "vokil: %s\n", FailureText(failure));
  // The note ends, but not with what was typed in it.
  WriteWhatIsHeld();
  services_.ShowFailure(
      Format(u"予期しないエラーが発生したため、付箋を終了します。\n\n%1", {FailureWords(failure)}));
  services_.Quit(1);
}

}  // namespace vokil
