// Form1 on Qt: the top-level window. It keeps the normal window's frame, which is what the note
// saves whatever the window's state, and hands its events to the window logic.
#pragma once

#include <QCloseEvent>
#include <QMargins>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <optional>
#include <vector>

#include "platform/qt/window_manager_state.h"
#include "core/window/window_services.h"

namespace vokil {

class NoteWidget final : public QWidget {
 public:
  WindowEvents* events = nullptr;     // set by Run; outlives the event loop
  std::function<void()> userChanged;  // the user moved or resized the framed window

  // The normal window's frame in global pixels; until the window manager has framed the window
  // its margins count as none.
  QRect NormalFrame() const {
    // Until the frame is known, the frame asked for is the frame.
    if (!framed_ && wantedFrame_) return *wantedFrame_;
    if (!framed_ && !desktopGone_) LearnUnframedMargins();
    return normalClient_.marginsAdded(normalMargins_);
  }

  // The X server can no longer be asked: from now on the frame is what was last seen, and the
  // window manager's margins (a round trip) are not asked for.
  void ForgetDesktop() { desktopGone_ = true; }

  // Notes the geometry once the window is framed; the first expose comes after the framing,
  // which moves nothing when the window was placed by its client area.
  void WatchFraming() { windowHandle()->installEventFilter(this); }

  // Runs `work` on this thread once the window's first paint is on the screen: after the first
  // expose, whose paint Qt does at once, or kLatestAfterShowMs after the first call if no expose
  // comes (a window shown minimized or covered). At the next turn of the loop when that is past.
  void AfterFirstPaint(std::function<void()> work) {
    afterPaint_.push_back(std::move(work));
    if (painted_) {
      QTimer::singleShot(0, this, [this] { RunAfterPaint(); });
    } else if (!latest_.isActive()) {
      latest_.setSingleShot(true);
      latest_.callOnTimeout(this, [this] { RunAfterPaint(); });
      latest_.start(kLatestAfterShowMs);
    }
  }

  // Asks for the normal window's outer frame. Before the window manager has framed the window
  // its margins are unknown, so the rectangle is kept and applied again once they are.
  void RequestFrame(const QRect& frame) {
    wantedFrame_ = frame;
    ApplyWantedFrame();
  }
  void RequestClient(const QRect& client) {
    wantedFrame_.reset();
    setGeometry(client);
    normalClient_ = client;
  }

 protected:
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    NoteGeometry();
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    NoteGeometry();
    if (events) events->Resize();
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (events) events->Resize();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose) {
      NoteGeometry();
      // Posted before the expose is handled, so it runs after the paint.
      if (!painted_ && windowHandle()->isExposed()) {
        painted_ = true;
        QTimer::singleShot(0, this, [this] { RunAfterPaint(); });
      }
    }
    return QWidget::eventFilter(watched, event);
  }
  void closeEvent(QCloseEvent* event) override {
    if (events && events->Unload() == CloseAnswer::KeepOpen) {
      event->ignore();
    } else {
      event->accept();
    }
  }

 private:
  void NoteGeometry() {
    const QWindow* handle = windowHandle();
    if (!handle || !isVisible()) return;
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    const QMargins margins = handle->frameMargins();
    if (!framed_ && !margins.isNull()) {
      // A window the window manager maximized on its own is not framed as a normal one yet.
      if (!ShownAsNormal(static_cast<std::uint32_t>(winId()))) return;
      framed_ = true;
      normalMargins_ = margins;
      if (wantedFrame_) {
        ApplyWantedFrame();
        return;
      }
    }
    if (framed_) normalMargins_ = margins;
    if (geometry() != normalClient_) {
      normalClient_ = geometry();
      if (framed_ && userChanged) userChanged();
    }
  }

  // The normal margins of a window that has not been framed as a normal one. Opened minimized,
  // its frame's margins are already those of a normal window. Opened maximized, they are the
  // maximized frame's (under openbox none at the sides and bottom), and so are the margins the
  // window manager announces for it; a plain window's margins stand in for the normal ones.
  void LearnUnframedMargins() const {
    if (!windowHandle() || !isVisible()) return;
    if (isMinimized()) {
      const QMargins margins = windowHandle()->frameMargins();
      if (!margins.isNull()) normalMargins_ = margins;
    } else if (!askedPlainMargins_) {
      askedPlainMargins_ = true;
      if (const auto margins = AskPlainFrameMargins(kMarginsWaitMs)) normalMargins_ = *margins;
    }
  }

  void ApplyWantedFrame() {
    if (framed_) {
      const QRect client = wantedFrame_->marginsRemoved(normalMargins_);
      if (geometry() != client) setGeometry(client);
      wantedFrame_.reset();
    } else if (const std::optional<QMargins> margins = ExpectedMargins()) {
      // The frame is kept until the window is framed, in case the margins turn out otherwise.
      setGeometry(wantedFrame_->marginsRemoved(*margins));
    } else {
      // Before the first show a move places the frame's corner; the size waits for the margins.
      move(wantedFrame_->topLeft());
      resize(wantedFrame_->size());
    }
    normalClient_ = geometry();
  }

  // The margins the window manager said it will give the window, asked once before the first
  // map, so that the window is mapped at its final size instead of being sized again once
  // framed. Nothing once shown, or when the window manager does not tell.
  std::optional<QMargins> ExpectedMargins() {
    if (!askedMargins_ && !isVisible() && !desktopGone_ && windowHandle()) {
      askedMargins_ = true;
      expectedMargins_ = AskFrameMargins(static_cast<std::uint32_t>(winId()), kMarginsWaitMs);
      // The X server counts device pixels, the widget logical ones.
      const qreal ratio = windowHandle()->devicePixelRatio();
      if (expectedMargins_ && ratio != 1.0) {
        const QMargins& m = *expectedMargins_;
        expectedMargins_ = QMargins(qRound(m.left() / ratio), qRound(m.top() / ratio),
                                    qRound(m.right() / ratio), qRound(m.bottom() / ratio));
      }
    }
    return expectedMargins_;
  }

  void RunAfterPaint() {
    painted_ = true;
    latest_.stop();
    const std::vector<std::function<void()>> work = std::move(afterPaint_);
    afterPaint_.clear();
    for (const auto& step : work) step();
  }

  QRect normalClient_;
  mutable QMargins normalMargins_;
  bool framed_ = false;
  bool desktopGone_ = false;
  std::optional<QRect> wantedFrame_;
  // Long enough for a window manager that answers at all, short enough not to be seen.
  static constexpr int kMarginsWaitMs = 50;
  // What waits for the first paint, and the latest it waits.
  static constexpr int kLatestAfterShowMs = 300;
  std::vector<std::function<void()>> afterPaint_;
  bool painted_ = false;
  QTimer latest_;
  bool askedMargins_ = false;
  mutable bool askedPlainMargins_ = false;
  std::optional<QMargins> expectedMargins_;
};

}  // namespace vokil
