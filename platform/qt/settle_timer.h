// When the user's changes to the note have settled: a quiet time after the last change, but no
// later than a longest time after the first change since the note last settled, so that steady
// typing is saved too. Nothing runs while nothing changes.
#pragma once

#include <QDeadlineTimer>
#include <QTimer>
#include <functional>

namespace vokil {

class SettleTimer final {
 public:
  // `onSettled` runs on this thread, once for each run of changes.
  explicit SettleTimer(std::function<void()> onSettled);
  SettleTimer(const SettleTimer&) = delete;
  SettleTimer& operator=(const SettleTimer&) = delete;

  // Both in ms. A longest delay shorter than the quiet one counts as the quiet one. Applies
  // from the next change on.
  void SetDelays(int quiet, int longest);
  // The note changed: settles `quiet` ms from now, or at the run's deadline if that is sooner.
  void Changed();
  // Forgets the changes so far; no Settled comes for them.
  void Stop();

 private:
  void Fire();

  std::function<void()> onSettled_;
  int quiet_ = 0;
  int longest_ = 0;
  QTimer timer_;
  QDeadlineTimer deadline_;  // of the current run of changes, while the timer runs
};

}  // namespace vokil
