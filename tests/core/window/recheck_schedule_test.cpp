// What waits besides the user, and when: the earliest wait sets the one timer, a failure backs
// off from 3 s to a minute, and a wait taken when due is gone.
#include "core/window/recheck_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace vokil {
namespace {

using namespace std::chrono_literals;
using Wait = RecheckSchedule::Wait;

const RecheckSchedule::TimePoint kStart{};

TEST(RecheckScheduleTest, NothingWaitingAsksForNoTimer) {
  RecheckSchedule schedule;
  EXPECT_FALSE(schedule.NextDelay(kStart));
}

TEST(RecheckScheduleTest, TheTimerIsForTheEarliestWaitAndNeverNegative) {
  RecheckSchedule schedule;
  schedule.At(Wait::kPoll, kStart + 2000ms);
  schedule.At(Wait::kSave, kStart + 500ms);
  schedule.At(Wait::kReread, kStart + 9000ms);
  EXPECT_EQ(schedule.NextDelay(kStart), 500);
  EXPECT_EQ(schedule.NextDelay(kStart + 800ms), 0) << "overdue is due now";
  ASSERT_TRUE(schedule.TakeIfDue(Wait::kSave, kStart + 800ms));
  EXPECT_EQ(schedule.NextDelay(kStart + 800ms), 1200);
}

TEST(RecheckScheduleTest, AWaitIsDueWithinTheTimersSlackAndOnlyOnce) {
  RecheckSchedule schedule;
  schedule.At(Wait::kReread, kStart + 1000ms);
  EXPECT_FALSE(schedule.TakeIfDue(Wait::kReread, kStart + 850ms));
  EXPECT_TRUE(schedule.TakeIfDue(Wait::kReread, kStart + 900ms)) << "a timer may fire early";
  EXPECT_FALSE(schedule.TakeIfDue(Wait::kReread, kStart + 5000ms));
  EXPECT_FALSE(schedule.Waiting(Wait::kReread));
}

TEST(RecheckScheduleTest, AFailureBacksOffToAMinuteAndStartsAgainAfterACancel) {
  RecheckSchedule schedule;
  std::vector<long long> waits;
  for (int i = 0; i < 8; ++i) waits.push_back(schedule.BackOff(Wait::kRetrySave, kStart).count());
  EXPECT_EQ(waits, (std::vector<long long>{3000, 6000, 12000, 24000, 48000, 60000, 60000, 60000}));
  EXPECT_EQ(schedule.NextDelay(kStart), 60000);
  // Taken when due, the back-off goes on from where it was.
  ASSERT_TRUE(schedule.TakeIfDue(Wait::kRetrySave, kStart + 60s));
  EXPECT_EQ(schedule.BackOff(Wait::kRetrySave, kStart).count(), 60000);
  schedule.Cancel(Wait::kRetrySave);
  EXPECT_FALSE(schedule.Waiting(Wait::kRetrySave));
  EXPECT_EQ(schedule.BackOff(Wait::kRetrySave, kStart).count(), 3000);
  // Each wait backs off on its own.
  EXPECT_EQ(schedule.BackOff(Wait::kReread, kStart).count(), 3000);
  schedule.ResetBackOff(Wait::kRetrySave);
  EXPECT_TRUE(schedule.Waiting(Wait::kRetrySave)) << "a reset back-off keeps what is due";
  EXPECT_EQ(schedule.BackOff(Wait::kRetrySave, kStart).count(), 3000);
}

TEST(RecheckScheduleTest, AtIfNoneKeepsAWaitThatIsDueAlready) {
  RecheckSchedule schedule;
  schedule.At(Wait::kRetrySave, kStart + 40s);
  schedule.AtIfNone(Wait::kRetrySave, kStart + 3s);
  EXPECT_EQ(schedule.NextDelay(kStart), 40000);
  schedule.AtIfNone(Wait::kSave, kStart + 3s);
  EXPECT_EQ(schedule.NextDelay(kStart), 3000);
}

}  // namespace
}  // namespace vokil
