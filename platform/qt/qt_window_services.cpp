// The window services on Qt 6 Widgets under X11: Form1 is a top-level QWidget, Text1 a
// QPlainTextEdit that fills it, Timer1 a QTimer. Geometry crosses the interface in twips of the
// outer frame, 15 to a logical pixel, with the primary screen's top-left corner as the origin;
// text crosses it as UTF-16 and is turned into Qt's strings here.
#include "platform/qt/qt_window_services.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "core/window/line_ends.h"
#include "platform/qt/about_box.h"
#include "platform/qt/accessibility.h"
#include "platform/qt/desktop_loss.h"
#include "platform/qt/note_claim.h"
#include "platform/qt/note_widget.h"
#include "platform/qt/pointer_watch.h"
#include "platform/qt/settle_timer.h"
#include "platform/qt/stop_signals.h"
#include "platform/qt/text_area.h"
#include "platform/qt/text_editor.h"
#include "platform/qt/window_manager_state.h"
#include "platform/qt/toolkit_translation.h"
#include "platform/qt/version_dialog.h"
#include "core/window/accessible_names.h"
#include "core/window/desktop_guard.h"
#include "core/window/dialog_words.h"
#include "core/window/file_watch.h"
#include "core/window/font_size.h"
#include "core/window/user_changes.h"
#include "core/window/window_services.h"
#include "core/window/window_title.h"

namespace vokil {
namespace {

// The sticky-note icon in the sizes that title bars and task bars show, as PNG, which needs no
// image plugin; launchers take the installed scalable icon.
QIcon NoteIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48}) {
    icon.addFile(QStringLiteral(":/vokil/icons/vokil-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

// Qt's string of the same UTF-16 units. Not QString::fromUtf16, which drops a leading U+FEFF
// that the note must keep.
QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// The same UTF-16 units in the standard library's terms, without a copy.
std::u16string_view View(QStringView text) {
  return std::u16string_view(text.utf16(), std::size_t(text.size()));
}

QPoint PrimaryOrigin() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->geometry().topLeft() : QPoint();
}

class QtWindowServices final : public WindowServices {
 public:
  QtWindowServices(int& argc, char** argv, const char* platform)
      : app_(PrepareApplication(argc, argv, platform)),
        ticker_(
            [this] {
              if (window_->events) window_->events->Timer();
            },
            PrimaryOrigin),
        settle_([this] {
          if (window_->events) window_->events->Settled();
        }) {
    window_ = std::make_unique<NoteWidget>();
    window_->winId();
    window_->WatchFraming();
    text_ = new TextArea(window_.get());
    text_->move(0, 0);
    text_->setAccessibleName(ToQString(kTextAreaName));
    recheck_.setSingleShot(true);
    recheck_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire before the due time
    QObject::connect(&recheck_, &QTimer::timeout, [this] {
      if (window_->events) window_->events->Recheck();
    });
    // What the user changes in the note settles into an autosave; what the program sets does
    // not count (see UserChanges).
    const auto changed = [this] {
      if (changes_.Counts()) settle_.Changed();
    };
    window_->userChanged = changed;
    QObject::connect(text_->document(), &QTextDocument::contentsChanged, window_.get(), changed);
    QObject::connect(text_, &TextArea::FontSizeChanged, window_.get(), changed);
    QObject::connect(text_, &TextArea::MenuEntryChosen, window_.get(), [this](NoteMenuEntry entry) {
      if (window_->events) window_->events->MenuChosen(entry);
    });
    // Before the user's edit takes out a selection, while the text area still holds it.
    const auto aboutToReplace = [this](quint64 selected, quint64 total) {
      if (window_->events) window_->events->SelectionAboutToBeReplaced(selected, total);
    };
    QObject::connect(text_, &TextArea::SelectionAboutToBeReplaced, window_.get(), aboutToReplace);
    QObject::connect(app_.get(), &QGuiApplication::commitDataRequest, [this](QSessionManager&) {
      if (window_->events) window_->events->EndSession();
    });
  }

  ~QtWindowServices() override {
    window_->events = nullptr;
    window_.reset();
  }

  int Run(WindowEvents& events) override {
    window_->events = &events;
    StopSignals stopSignals([this] {
      if (window_->events) window_->events->EndSession();
    });
    events.Load();
    if (quitStatus_) return *quitStatus_;
    if (!window_->isVisible()) Show();
    changes_.Shown();
    int status = 0;
    {
      // Armed only while the loop runs: a start that failed, or a loop that returns, writes
      // nothing through it.
      DesktopLossWatch loss([this] { Abandon(); });
      status = app_->exec();
    }
    window_->events = nullptr;
    return quitStatus_ ? *quitStatus_ : status;
  }

  void Quit(int status) override {
    quitStatus_ = status;
    app_->exit(status);
  }

  ClaimResult ClaimNoteFile(const std::filesystem::path& path, ClaimHolder& holder) override {
    return claim_.Claim(path, [this] { ComeForward(); }, holder);
  }

  void SetSettleDelay(int quiet, int longest) override { settle_.SetDelays(quiet, longest); }

  void SetCaption(const std::u16string& caption) override {
    caption_ = caption;
    ShowTitle();
  }
  void SetCaptionNotice(const std::u16string& notice) override {
    notice_ = notice;
    ShowTitle();
  }

  bool WatchNoteFile(const std::filesystem::path& path) override {
    watchedFile_ = QFile::decodeName(path.c_str());
    watcher_ = std::make_unique<QFileSystemWatcher>();
    // An editor's write comes in several steps; the file is read once they are over.
    fileQuiet_.setSingleShot(true);
    fileQuiet_.setInterval(kFileQuietMs);
    QObject::connect(&fileQuiet_, &QTimer::timeout, [this] {
      // A replaced file is watched no more: watch the new one.
      if (!watcher_->files().contains(watchedFile_)) watcher_->addPath(watchedFile_);
      if (window_->events) window_->events->NoteFileChanged();
    });
    const auto changed = [this] { fileQuiet_.start(); };
    QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, changed);
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, changed);
    // A save replaces the file, which only the folder sees: without the folder's watch (the
    // system's watches used up), nothing tells of a replaced file.
    const bool watching = watcher_->addPath(QFileInfo(watchedFile_).absolutePath());
    if (QFileInfo::exists(watchedFile_)) watcher_->addPath(watchedFile_);
    return watching;
  }

  void SetRecheckDelay(int milliseconds) override {
    if (milliseconds < 0) {
      recheck_.stop();
      return;
    }
    recheck_.start(milliseconds);
  }

  void SetClientGeometry(float left, float top, float width, float height) override {
    const QPoint origin = PrimaryOrigin();
    window_->RequestClient(QRect(TwipsToPixels(left) + origin.x(), TwipsToPixels(top) + origin.y(),
                                 TwipsToPixels(width), TwipsToPixels(height)));
  }

  float Left() const override { return Twips(ScreenFrame().x()); }
  float Top() const override { return Twips(ScreenFrame().y()); }
  float Width() const override { return Twips(ScreenFrame().width()); }
  float Height() const override { return Twips(ScreenFrame().height()); }

  void SetLeft(float twips) override {
    SetEdge(twips, [](QRect& frame, int pixels) { frame.moveLeft(pixels); });
  }
  void SetTop(float twips) override {
    SetEdge(twips, [](QRect& frame, int pixels) { frame.moveTop(pixels); });
  }
  void SetWidth(float twips) override {
    SetEdge(twips, [](QRect& frame, int pixels) { frame.setWidth(pixels); });
  }
  void SetHeight(float twips) override {
    SetEdge(twips, [](QRect& frame, int pixels) { frame.setHeight(pixels); });
  }

  int ClientWidth() const override { return window_->width(); }
  int ClientHeight() const override { return window_->height(); }

  WindowState State() const override {
    if (window_->isMinimized()) return WindowState::Minimized;
    if (window_->isMaximized() || window_->isFullScreen()) return WindowState::Maximized;
    return WindowState::Normal;
  }

  void SetStateNormal() override {
    if (State() == WindowState::Normal) return;
    window_->NormalFrame();  // learns the margins of a note that was never shown normal
    window_->showNormal();
  }

  HWND Handle() const override { return static_cast<HWND>(window_->winId()); }

  std::vector<ScreenArea> Screens() const override {
    std::vector<ScreenArea> areas;
    const QPoint origin = PrimaryOrigin();
    QList<QScreen*> screens = QGuiApplication::screens();
    // The primary screen first, as the callers expect.
    std::stable_partition(screens.begin(), screens.end(),
                          [](QScreen* s) { return s == QGuiApplication::primaryScreen(); });
    // The work area: a note brought back onto a screen lands beside the panels, not under them.
    for (const QScreen* screen : screens) {
      const QRect area = screen->availableGeometry().translated(-origin);
      areas.push_back({area.x(), area.y(), area.width(), area.height()});
    }
    return areas;
  }

  void SetTextWidth(int pixels) override { text_->resize(pixels, text_->height()); }
  void SetTextHeight(int pixels) override { text_->resize(text_->width(), pixels); }
  void ReadText(const std::function<void(std::u16string_view)>& take) const override {
    text_->ReadText([&take](QStringView piece) { take(View(piece)); });
  }
  bool SetText(std::u16string text) override {
    // The document holds any character, NUL too, but a line end only as a break between its
    // blocks, which reads back as CR LF: a lone LF or CR, or a line or paragraph separator,
    // does not come back as it was given.
    const bool whole = !HasLoneLineEnds(text) && !HasLineSeparators(text);
    const QString shown = ToQString(text);
    // Gone before the document fills: a large note is held in two forms at a time, not three.
    std::u16string().swap(text);
    const UserChanges::Own own(changes_);
    text_->SetText(shown);
    return whole;
  }
  bool ApplyTextEdits(const std::vector<TextEdit>& edits) override {
    const UserChanges::Own own(changes_);
    return text_->ApplyEdits(edits);  // the document holds any character, NUL too
  }
  void SetFontName(const std::u16string& family) override {
    text_->SetFontName(ToQString(family));
  }
  double FontSize() const override { return RoundedFontSize(text_->FontSize()); }
  void SetFontSize(float points) override { text_->SetFontSize(points); }

  void SetFocus() override {
    if (!text_->hasFocus()) text_->setFocus(Qt::OtherFocusReason);
    if (!window_->isActiveWindow()) {
      window_->raise();
      window_->activateWindow();
    }
  }

  bool IsForeground() const override { return window_->isActiveWindow(); }

  // Another start on the same data file asked for this note.
  void ComeForward() {
    if (window_->isMinimized()) window_->showNormal();
    window_->raise();
    window_->activateWindow();
    text_->setFocus(Qt::OtherFocusReason);
  }

  // Timer1 ticks while the pointer moves or rests on the corner, not while it rests elsewhere.
  void SetTimerInterval(int milliseconds) override { ticker_.SetInterval(milliseconds); }
  void EnableTimer() override {
    if (!ticker_.Active()) ticker_.Start();
  }
  void DisableTimer() override { ticker_.Stop(); }

  std::int32_t GetCursorPos(POINT* point) override {
    if (!point) return 0;
    const std::optional<QPoint> root = ticker_.Position();
    const QPoint position = (root ? *root : QCursor::pos()) - PrimaryOrigin();
    point->x = position.x();
    point->y = position.y();
    return 1;
  }

  std::int32_t SetWindowPos(HWND window, std::int32_t insertAfter, std::int32_t x, std::int32_t y,
                            std::int32_t cx, std::int32_t cy, std::uint32_t flags) override {
    if (window != Handle()) return 0;
    if ((insertAfter == HwndTopmost && !onTop_) || (insertAfter == HwndNoTopmost && onTop_)) {
      // The state changes on the window as it is. Qt's Qt::WindowStaysOnTopHint would make a
      // new X window for it: a new window id, the keyboard focus lost, and whatever the window
      // manager kept for the old one gone.
      const bool above = insertAfter == HwndTopmost;
      if (!SetKeptAbove(static_cast<std::uint32_t>(Handle()), above, window_->isVisible())) {
        KeepAboveByFlag(above, flags);  // no X connection (offscreen): no X window to keep
      }
      onTop_ = above;
    }
    SetScreenFrame(QRect(x, y, cx, cy));
    if (flags & SwpShowWindow) {
      const bool quiet = (flags & SwpNoActivate) != 0;
      window_->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
      // The widget hands the attribute to its native window only when it makes one, and the
      // note's was made at the start: the X window's own show reads this property.
      window_->windowHandle()->setProperty("_q_showWithoutActivating", quiet);
      Show();
    }
    return 1;
  }

  void ShowFailure(const std::u16string& message) override {
    QMessageBox box(QMessageBox::Critical, Caption(), ToQString(message), QMessageBox::Ok,
                    window_->isVisible() ? window_.get() : nullptr);
    box.setWindowIcon(NoteIcon());
    box.exec();
  }

  ReadFailureChoice AskAfterFailedRead(const std::u16string& message) override {
    QMessageBox box(QMessageBox::Warning, Caption(), ToQString(message), QMessageBox::NoButton,
                    nullptr);
    box.setWindowIcon(NoteIcon());
    QPushButton* quit = box.addButton(ToQString(kQuitButton), QMessageBox::RejectRole);
    QPushButton* afresh = box.addButton(ToQString(kStartAfreshButton), QMessageBox::AcceptRole);
    box.setDefaultButton(quit);
    box.setEscapeButton(quit);
    box.exec();
    return box.clickedButton() == afresh ? ReadFailureChoice::StartAfresh
                                         : ReadFailureChoice::Quit;
  }

  void ShowNotice(const std::u16string& message) override { text_->Tell(ToQString(message)); }

  std::optional<std::size_t> ChooseVersion(
      const std::vector<VersionRow>& rows,
      const std::function<std::u16string(std::size_t)>& textOf) override {
    VersionDialog dialog(rows, textOf, NoteIcon(), window_->isVisible() ? window_.get() : nullptr);
    return dialog.Ask();
  }
  void HandBackFreedMemory() override {
#ifdef __GLIBC__
    // glibc keeps a large block's pages in its heap once freed (its mapping threshold grows
    // with the blocks it has freed): a look over its free blocks gives them back.
    malloc_trim(0);
#endif
  }
  bool OpenInTextEditor(const std::filesystem::path& file) override {
    return vokil::OpenInTextEditor(QFile::decodeName(file.c_str()));
  }

  void ShowInformation(const std::u16string& message) override {
    QMessageBox box(QMessageBox::Information, Caption(), ToQString(message), QMessageBox::Ok,
                    window_->isVisible() ? window_.get() : nullptr);
    box.setWindowIcon(NoteIcon());
    box.exec();
  }

  void ShowAbout(const std::u16string& text) override {
    const std::unique_ptr<QDialog> box =
        MakeAboutBox(ToQString(text), NoteIcon(), window_->isVisible() ? window_.get() : nullptr);
    box->exec();
  }

  SaveFailureChoice AskAfterFailedSave(const std::u16string& message) override {
    QMessageBox box(QMessageBox::Warning, Caption(), ToQString(message), QMessageBox::NoButton,
                    window_.get());
    box.setWindowIcon(NoteIcon());
    QPushButton* keep = box.addButton(ToQString(kKeepOpenButton), QMessageBox::RejectRole);
    box.addButton(ToQString(kQuitWithoutSavingButton), QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == keep ? SaveFailureChoice::KeepOpen
                                       : SaveFailureChoice::QuitWithoutSaving;
  }

 private:
  static float Twips(int pixels) { return PixelsToTwips(pixels); }

  static std::unique_ptr<QApplication> PrepareApplication(int& argc, char** argv,
                                                          const char* platform) {
    IgnoreWriteSignals();  // before Qt's first warning reaches standard error
    qputenv("QT_QPA_PLATFORM", platform);
    // The window's class (WM_CLASS "vokil") and desktop file name let docks and task bars match
    // the window with the installed launcher, whatever name started the program.
    QCoreApplication::setApplicationName(QStringLiteral("vokil"));
    auto app = std::make_unique<QApplication>(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("vokil"));
    LoadToolkitTranslation(*app);  // without it the context menu stays English
    InstallAccessibility();
    return app;
  }

  // The desktop is gone and the program ends when this returns. From here on the window's
  // state reads from what the services hold, with no round trip to the X server: any call to
  // it could end the program again from inside its own exit. Nothing is changed any more: the
  // Abandoned event swaps an inert stand-in in for the changes (see DesktopGuard).
  void Abandon() {
    window_->ForgetDesktop();
    if (window_->events) window_->events->Abandoned();
  }

  // Qt's own way, which makes the window anew: for a platform without an X connection.
  void KeepAboveByFlag(bool above, std::uint32_t flags) {
    const bool wasVisible = window_->isVisible();
    window_->setWindowFlag(Qt::WindowStaysOnTopHint, above);
    if (wasVisible) {
      // Changing the flags hides a shown window; it comes back as it was, not activated.
      window_->setAttribute(Qt::WA_ShowWithoutActivating, (flags & SwpNoActivate) != 0);
      Show();
    }
  }

  void ShowTitle() { window_->setWindowTitle(ToQString(WindowTitle(caption_, notice_))); }
  QString Caption() const { return ToQString(caption_); }

  void Show() {
    text_->ApplyFont();
    window_->show();
    // Decoding the icon costs more than anything else of ours before the first paint, and
    // nobody looks at a title bar's icon before the note is there.
    if (window_->windowIcon().isNull() && !iconAsked_) {
      iconAsked_ = true;
      window_->AfterFirstPaint([this] { window_->setWindowIcon(NoteIcon()); });
    }
  }

  // Changes one edge or extent of the frame to the pixel that `twips` round to.
  template <typename Change>
  void SetEdge(float twips, Change change) {
    QRect frame = ScreenFrame();
    change(frame, TwipsToPixels(twips));
    SetScreenFrame(frame);
  }

  // The normal window's outer frame relative to the primary screen.
  QRect ScreenFrame() const { return window_->NormalFrame().translated(-PrimaryOrigin()); }
  void SetScreenFrame(const QRect& frame) {
    window_->RequestFrame(frame.translated(PrimaryOrigin()));
  }

  std::unique_ptr<QApplication> app_;
  std::unique_ptr<NoteWidget> window_;
  TextArea* text_ = nullptr;  // owned by window_
  CornerTicker ticker_;  // Timer1; its pointer connection opens at the first poll
  SettleTimer settle_;
  NoteClaim claim_;
  UserChanges changes_;
  std::u16string caption_;
  std::u16string notice_;
  QString watchedFile_;
  std::unique_ptr<QFileSystemWatcher> watcher_;  // made once the note is restored
  QTimer fileQuiet_;
  QTimer recheck_;  // the one moment the note asked to look again
  std::optional<int> quitStatus_;
  bool iconAsked_ = false;
  bool onTop_ = false;  // the window is kept above the others
};

}  // namespace

std::unique_ptr<WindowServices> CreateQtWindowServices(int& argc, char** argv,
                                                       const char* platform) {
  return std::make_unique<DesktopGuard>(std::make_unique<QtWindowServices>(argc, argv, platform));
}

}  // namespace vokil
