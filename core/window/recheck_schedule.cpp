/*
 * Keeps two separate slots for each wait, a due time and the last back-off. Taking a due wait
 * clears only the first, so repeated failures keep lengthening the delay until Cancel or
 * ResetBackOff.
 */
#include "core/window/recheck_schedule.h"

#include <algorithm>
#include <cstdint>

namespace vokil {

void RecheckSchedule::AtIfNone(Wait what, TimePoint at) {
  if (!Waiting(what)) At(what, at);
}

std::chrono::milliseconds RecheckSchedule::NextBackOff(std::chrono::milliseconds last) {
  if (last <= std::chrono::milliseconds::zero()) return kFirstBackOff;
  // From zero the waits run 3, 6, 12, 24, 48, then 60 s, as 96 passes the cap.
  return std::min(last * 2, kLongestBackOff);
}

std::chrono::milliseconds RecheckSchedule::BackOff(Wait what, TimePoint now) {
  std::chrono::milliseconds& wait = backOff_[Index(what)];
  wait = NextBackOff(wait);
  At(what, now + wait);
  return wait;
}

void RecheckSchedule::Cancel(Wait what) {
  due_[Index(what)].reset();
  ResetBackOff(what);
}

bool RecheckSchedule::TakeIfDue(Wait what, TimePoint now) {
  std::optional<TimePoint>& due = due_[Index(what)];
  if (!due || *due > now + kDueSlack) return false;
  due.reset();
  return true;
}

std::optional<int> RecheckSchedule::NextDelay(TimePoint now) const {
  std::optional<TimePoint> earliest;
  for (const std::optional<TimePoint>& due : due_) {
    if (due && (!earliest || *due < *earliest)) earliest = due;
  }
  if (!earliest) return std::nullopt;
  // The cast drops part milliseconds, so a timer may fire just early; kDueSlack lets TakeIfDue
  // accept that.
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*earliest - now);
  return static_cast<int>(std::max<std::int64_t>(0, wait.count()));
}

}  // namespace vokil
