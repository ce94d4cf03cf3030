// When the user's changes to the note have settled: a quiet time after the last change, but no
// later than a longest time after the first change since the note last settled, so that steady
// typing is saved too. Only the arithmetic: each desktop's backend runs one single-shot timer
// for the delay this gives, and nothing runs while nothing changes.
#pragma once

#include <cstdint>
#include <optional>

namespace vokil {

class SettleSchedule final {
 public:
  // Both in ms. A longest delay shorter than the quiet one counts as the quiet one; negative
  // delays count as 0. Applies from the next change on.
  void SetDelays(int quiet, int longest);
  // The note changed at `nowMs` on a steady clock. Returns in how many ms (0 or more) the
  // changes settle: `quiet` from now, or the run's deadline if that is sooner. The backend
  // (re)starts its timer with it.
  int Changed(std::int64_t nowMs);
  // The timer fired, or the changes so far were forgotten: the next change starts a new run.
  void EndRun() { deadline_.reset(); }

 private:
  int quiet_ = 0;
  int longest_ = 0;
  std::optional<std::int64_t> deadline_;  // of the current run of changes
};

}  // namespace vokil
