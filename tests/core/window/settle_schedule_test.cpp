// The arithmetic of when the user's changes have settled.
#include "core/window/settle_schedule.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vokil {
namespace {

// A run of changes at the given times (ms), and the delay each change must arm.
struct RunCase {
  const char* name;
  int quiet, longest;
  std::vector<std::pair<std::int64_t, int>> changes;  // time of the change, delay it arms
};
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class SettleScheduleTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(SettleScheduleTest, EachChangeArmsTheQuietTimeButNeverPassesTheRunsDeadline) {
  SettleSchedule schedule;
  schedule.SetDelays(GetParam().quiet, GetParam().longest);
  for (const auto& [now, delay] : GetParam().changes) {
    EXPECT_EQ(schedule.Changed(now), delay) << "change at " << now << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SettleScheduleTest,
    ::testing::Values(
        RunCase{"one change", 2000, 10000, {{500, 2000}}},
        RunCase{"steady typing meets the deadline",
                2000,
                10000,
                {{0, 2000}, {1500, 2000}, {7000, 2000}, {8500, 1500}, {9999, 1}, {10000, 0},
                 {12000, 0}}},
        RunCase{"a longest delay below the quiet one counts as the quiet one",
                2000,
                500,
                {{100, 2000}, {1100, 1000}}},
        RunCase{"negative delays count as none", -5, -5, {{0, 0}, {10, 0}}}),
    [](const auto& info) {
      std::string name;
      for (const char* c = info.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
      return name;
    });

TEST(SettleScheduleRunTest, AnEndedRunLetsTheNextChangeStartAFreshDeadline) {
  SettleSchedule schedule;
  schedule.SetDelays(2000, 10000);
  schedule.Changed(0);
  EXPECT_EQ(schedule.Changed(9000), 1000);
  schedule.EndRun();  // the timer fired
  EXPECT_EQ(schedule.Changed(9500), 2000);
  EXPECT_EQ(schedule.Changed(19000), 500);
}

}  // namespace
}  // namespace vokil
