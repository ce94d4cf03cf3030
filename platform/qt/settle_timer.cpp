#include "platform/qt/settle_timer.h"

#include <algorithm>

namespace vokil {

SettleTimer::SettleTimer(std::function<void()> onSettled) : onSettled_(std::move(onSettled)) {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Fire(); });
}

void SettleTimer::SetDelays(int quiet, int longest) {
  quiet_ = std::max(0, quiet);
  longest_ = std::max(quiet_, longest);
}

void SettleTimer::Changed() {
  // The first change of a run sets the run's deadline; later ones only bring the quiet time
  // forward, never past it.
  if (!timer_.isActive()) deadline_.setRemainingTime(longest_, Qt::PreciseTimer);
  const qint64 left = std::max<qint64>(0, deadline_.remainingTime());
  timer_.start(static_cast<int>(std::min<qint64>(quiet_, left)));
}

void SettleTimer::Stop() { timer_.stop(); }

void SettleTimer::Fire() {
  if (onSettled_) onSettled_();
}

}  // namespace vokil
