// What the note waits for besides the user, and when: a failed save tried again, a file read
// again (one being written, or one the system would not let the note read), the look at an
// unwatched file's stamp, a merged text to write. Only the arithmetic: the backend runs one
// single-shot timer for the earliest of them, and nothing runs while nothing waits.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

namespace vokil {

class RecheckSchedule final {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  enum class Wait : std::size_t {
    kRetrySave,  // a save failed: tried again, less and less often
    kReread,     // the file is read again: being written, or not readable for a moment
    kPoll,       // no watch tells of edits: the stamp is looked at every few seconds
    kSave,       // a text the note took in (a merge) is to be written
    kVersion,    // the note's text is to become a version of its history
  };

  // A failure is looked at again after a few seconds, then twice as long each time, up to a
  // minute apart: a full disk or a file held open rarely mends within seconds, and a look is
  // cheap.
  static constexpr std::chrono::milliseconds kFirstBackOff{3000};
  static constexpr std::chrono::milliseconds kLongestBackOff{60000};
  // A timer may fire a little early; what is due this soon counts as due.
  static constexpr std::chrono::milliseconds kDueSlack{100};

  // `what` is due at `at`, in place of when it was due before.
  void At(Wait what, TimePoint at) { due_[Index(what)] = at; }
  // `what` is due at `at` unless it is due already, sooner or later.
  void AtIfNone(Wait what, TimePoint at);
  // `what` is due after the next wait of its back-off from `now`: the first wait, or twice the
  // last one, up to the longest. Returns that wait.
  std::chrono::milliseconds BackOff(Wait what, TimePoint now);
  // `what` waits no longer, and its next back-off starts again from the first wait.
  void Cancel(Wait what);
  // Its back-off starts again from the first wait; when it is due stays as it is.
  void ResetBackOff(Wait what) { backOff_[Index(what)] = {}; }
  // Whether `what` is due at `now`; a due one is taken off the schedule (its back-off stays).
  [[nodiscard]] bool TakeIfDue(Wait what, TimePoint now);
  [[nodiscard]] bool Waiting(Wait what) const { return due_[Index(what)].has_value(); }
  // In how many ms (0 or more) the earliest wait is due; nothing when none waits.
  [[nodiscard]] std::optional<int> NextDelay(TimePoint now) const;

  // The wait after `last` (zero for none) in a back-off: the first wait, then twice the last,
  // up to the longest.
  static std::chrono::milliseconds NextBackOff(std::chrono::milliseconds last);

 private:
  static constexpr std::size_t kWaits = 5;
  static std::size_t Index(Wait what) { return static_cast<std::size_t>(what); }
  std::array<std::optional<TimePoint>, kWaits> due_{};
  std::array<std::chrono::milliseconds, kWaits> backOff_{};
};

}  // namespace vokil
