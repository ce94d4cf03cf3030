// The settle schedule on a Qt timer: `onSettled` runs once for each run of the user's changes,
// when they have settled (see core/window/settle_schedule.h).
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

#include "core/window/settle_schedule.h"

namespace vokil {

class SettleTimer final {
 public:
  // `onSettled` runs on this thread, once for each run of changes.
  explicit SettleTimer(std::function<void()> onSettled);
  SettleTimer(const SettleTimer&) = delete;
  SettleTimer& operator=(const SettleTimer&) = delete;

  // Both in ms, as SettleSchedule::SetDelays takes them.
  void SetDelays(int quiet, int longest) { schedule_.SetDelays(quiet, longest); }
  // The note changed.
  void Changed();
  // Forgets the changes so far; no Settled comes for them.
  void Stop();

 private:
  void Fire();

  std::function<void()> onSettled_;
  SettleSchedule schedule_;
  QTimer timer_;
  QElapsedTimer clock_;
};

}  // namespace vokil
