#include "platform/qt/desktop_loss.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vokil {
namespace {

// What Qt says just before it ends the process over a broken connection: from its event loop
// ("The X11 connection broke (error 1). Did the X11 server die?") and from Xlib's I/O error
// handler ("The X11 connection broke: I/O error (code 1)").
constexpr char kConnectionBroke[] = "The X11 connection broke";

// The armed watch, reached from the exit handler and Qt's message handler, which can reach
// nothing else.
std::atomic<DesktopLossWatch*> g_armed{nullptr};
// The thread that armed it: the one whose event loop was left.
std::atomic<std::thread::id> g_loopThread{};
QtMessageHandler g_previousHandler = nullptr;

void LostOnLoopThread() {
  if (std::this_thread::get_id() != g_loopThread.load()) return;
  if (DesktopLossWatch* watch = g_armed.load()) watch->Lost();
}

// Qt reports the broken connection before it calls exit(), while every object is still alive:
// the earliest and safest moment to write the note.
void WatchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String(kConnectionBroke))) {
    LostOnLoopThread();
  }
  if (g_previousHandler) {
    g_previousHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n",
                 qFormatLogMessage(type, context, message).toLocal8Bit().constData());
  }
}

// Any other exit() from inside the event loop: a library's fatal handler ending the program.
void AtExit() { LostOnLoopThread(); }

}  // namespace

DesktopLossWatch::DesktopLossWatch(std::function<void()> onLoss) : onLoss_(std::move(onLoss)) {
  DesktopLossWatch* none = nullptr;
  if (!g_armed.compare_exchange_strong(none, this)) return;
  armed_ = true;
  g_loopThread = std::this_thread::get_id();
  // An exit handler cannot be taken back, so one is registered for the whole run and finds
  // nothing armed once the watch is gone.
  static const bool registered = std::atexit(AtExit) == 0;
  (void)registered;
  g_previousHandler = qInstallMessageHandler(WatchMessages);
}

DesktopLossWatch::~DesktopLossWatch() {
  if (!armed_) return;
  qInstallMessageHandler(g_previousHandler);
  g_previousHandler = nullptr;
  g_armed = nullptr;
}

void DesktopLossWatch::Lost() {
  // Taken before the call, so that an exit() or a broken-connection warning from inside it
  // cannot run it again.
  DesktopLossWatch* self = this;
  if (!armed_ || !g_armed.compare_exchange_strong(self, nullptr)) return;
  std::function<void()> onLoss = std::move(onLoss_);
  if (onLoss) onLoss();
}

}  // namespace vokil
