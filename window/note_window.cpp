#include "window/note_window.h"

#include <QFileInfo>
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

QString FailureText(const std::exception* failure) {
  return failure ? QString::fromUtf8(failure->what()) : QStringLiteral("不明なエラー");
}

}  // namespace

std::int32_t TwipsToPixels(float twips) {
  // Rounds in double, where the quotient is exact enough that 2302.5 twips / 15 lands on the
  // half, and nearbyint rounds halves to even in the default rounding mode.
  const double pixels = std::nearbyint(static_cast<double>(twips) / TwipsPerPixel);
  if (!(pixels >= INT32_MIN && pixels <= INT32_MAX)) return pixels > 0 ? INT32_MAX : INT32_MIN;
  return static_cast<std::int32_t>(pixels);
}

Form1::Form1(WindowServices& services, std::function<QString()> notePath)
    : services_(services), notePath_(notePath ? std::move(notePath) : NoteFilePath) {
  services_.SetCaption(QString::fromUtf16(kCaption));
  services_.SetClientGeometry(kDesignClientLeft, kDesignClientTop, kDesignClientWidth,
                              kDesignClientHeight);
  services_.SetTextWidth(TwipsToPixels(kDesignTextWidth));
  services_.SetTextHeight(TwipsToPixels(kDesignTextHeight));
  services_.SetFontName(QString::fromUtf16(kDesignFontName));
  services_.SetFontSize(kDesignFontSize);
  services_.SetTimerInterval(kTimerInterval);
}

void Form1::Load() { Guarded(&Form1::RestoreNote); }

void Form1::Resize() { Guarded(&Form1::FitTextArea); }

CloseAnswer Form1::Unload() {
  QString failure;
  try {
    SaveNote();
    return CloseAnswer::Close;
  } catch (const std::exception& e) {
    failure = FailureText(&e);
  } catch (...) {
    failure = FailureText(nullptr);
  }
  // A failed save must not take the note with it: the user decides whether to keep it open.
  std::fprintf(stderr, "vokil: %s\n", failure.toUtf8().constData());
  const QString message = QStringLiteral(
                              "付箋を保存できませんでした。\n\n%1\n\n"
                              "付箋を開いたままにして、あとでもう一度閉じることも、"
                              "保存せずに終了することもできます。")
                              .arg(failure);
  if (services_.AskAfterFailedSave(message) == SaveFailureChoice::KeepOpen) {
    return CloseAnswer::KeepOpen;
  }
  services_.Quit(1);
  return CloseAnswer::Close;
}

void Form1::Timer() { Guarded(&Form1::PollCorner); }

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
  const QString path = notePath_();
  if (QFileInfo::exists(path)) {
    const NoteState note = ReadNoteFile(path);
    BlankOnStart = note.BlankOnStart;
    StayOnTop = note.StayOnTop;
    CornerFocus = note.CornerFocus;
    services_.SetFontSize(note.FontSize);
    services_.SetWidth(note.Width);
    services_.SetLeft(note.Left);
    services_.SetHeight(note.Height);
    services_.SetTop(note.Top);
    if (BlankOnStart != 1) services_.SetText(note.Text);
    if (CornerFocus == 1) services_.EnableTimer();
    if (StayOnTop == 1) PlaceOnTop();
  }
  FitTextArea();
}

void Form1::PlaceOnTop() {
  const HWND window = services_.Handle();
  const std::int32_t left = TwipsToPixels(services_.Left());
  const std::int32_t top = TwipsToPixels(services_.Top());
  const std::int32_t width = TwipsToPixels(services_.Width());
  const std::int32_t height = TwipsToPixels(services_.Height());
  services_.SetWindowPos(window, HWND_TOPMOST, left, top, width, height,
                         SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void Form1::SaveNote() {
  services_.SetStateNormal();
  const QString path = notePath_();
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
  WriteNoteFile(path, note);
}

void Form1::PollCorner() {
  POINT point;
  services_.GetCursorPos(&point);
  if (point.x == 0 && point.y == 0) services_.SetFocus();
}

void Form1::ReportUnhandledFailure(const std::exception* failure) noexcept {
  const QString text = FailureText(failure);
  std::fprintf(stderr, "vokil: %s\n", text.toUtf8().constData());
  services_.ShowFailure(
      QStringLiteral("予期しないエラーが発生したため、付箋を終了します。\n\n%1").arg(text));
  services_.Quit(1);
}

}  // namespace vokil
