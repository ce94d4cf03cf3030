/*
 * Restarts one single-shot timer at each change, for the wait the schedule derives from the
 * elapsed time.
 */
#include "platform/qt/settle_timer.h"

namespace vokil {

SettleTimer::SettleTimer(std::function<void()> onSettled) : onSettled_(std::move(onSettled)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Fire(); });
  clock_.start();
}

void SettleTimer::Changed() { timer_.start(schedule_.Changed(clock_.elapsed())); }

void SettleTimer::Stop() {
  timer_.stop();
  schedule_.EndRun();
}

void SettleTimer::Fire() {
  // Ended before the callback, so that a change made inside it starts a new run.
  schedule_.EndRun();
  if (onSettled_) onSettled_();
}

}  // namespace vokil
