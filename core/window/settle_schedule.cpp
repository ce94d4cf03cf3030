#include "core/window/settle_schedule.h"

#include <algorithm>

namespace vokil {

void SettleSchedule::SetDelays(int quiet, int longest) {
  quiet_ = std::max(0, quiet);
  longest_ = std::max(quiet_, longest);
}

int SettleSchedule::Changed(std::int64_t nowMs) {
  // The first change of a run sets the run's deadline; later ones only bring the quiet time
  // forward, never past it.
  if (!deadline_) deadline_ = nowMs + longest_;
  const std::int64_t left = std::max<std::int64_t>(0, *deadline_ - nowMs);
  return static_cast<int>(std::min<std::int64_t>(quiet_, left));
}

}  // namespace vokil
