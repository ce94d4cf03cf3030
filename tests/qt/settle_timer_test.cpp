// The settle timer on Qt's own timers and event loop: how often a note that is typed into
// steadily gets saved. The delays are a tenth of the note's (200 ms quiet, 1 s longest), so that
// a minute's worth of typing at the note's delays takes six seconds here.
#include "platform/qt/settle_timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

namespace vokil {
namespace {

constexpr int kQuietMs = 200;
constexpr int kLongestMs = 1000;

// Makes a change every `paceMs` for `durationMs` (the user's pace is the scenario here, so the
// test waits on the clock, running Qt's events meanwhile), then waits for the last run to settle.
// Returns how many times the timer said the changes had settled.
int SettlesWhileChanging(int paceMs, int durationMs) {
  int settles = 0;
  SettleTimer timer([&settles] { ++settles; });
  timer.SetDelays(kQuietMs, kLongestMs);
  QElapsedTimer clock;
  clock.start();
  for (int change = 0; change * paceMs < durationMs; ++change) {
    const qint64 due = qint64{change} * paceMs;
    while (clock.elapsed() < due) QTest::qWait(int(due - clock.elapsed()));
    timer.Changed();
  }
  const int before = settles;
  // The last run ends a quiet time after its last change at the latest.
  EXPECT_TRUE(QTest::qWaitFor([&] { return settles > before; }, 5 * kLongestMs));
  return settles;
}

// Steady typing, never quiet for long enough, settles once per longest delay: a count of runs
// bounded both ways. A timer that forgets to end a run settles on every change after the first
// longest delay (about 55 here); one that never ends a run at the longest delay settles once.
TEST(SettleTimerTest, SteadyChangesSettleOncePerLongestDelay) {
  constexpr int kDurationMs = 6 * kLongestMs;
  const int settles = SettlesWhileChanging(kQuietMs / 2, kDurationMs);
  // Six runs and the last one's end; a loaded machine that stalls the typing past the quiet
  // time can end one run more.
  EXPECT_GE(settles, kDurationMs / kLongestMs) << "steady changes were not saved on time";
  EXPECT_LE(settles, kDurationMs / kLongestMs + 3) << "steady changes were saved too often";
}

// Changes further apart than the quiet time settle once each, none lost and none doubled.
TEST(SettleTimerTest, ChangesAfterQuietTimesSettleOnceEach) {
  constexpr int kChanges = 5;
  EXPECT_EQ(SettlesWhileChanging(kQuietMs * 2, kQuietMs * 2 * kChanges), kChanges);
}

}  // namespace
}  // namespace vokil

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
