// The font size rules every text area asks: the steps, the cap, Ctrl+0, the wheel's notches and
// the precision a size is kept in.
#include "core/window/font_size.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/core/window/font_wheel_cases.h"

namespace vokil {
namespace {

struct StepCase {
  double from;
  FontGesture step;
  double to;
};

class SteppedFontSizeTest : public testing::TestWithParam<StepCase> {};

TEST_P(SteppedFontSizeTest, GoesToTheNextListedSize) {
  // The comparison is exact, which works because the listed sizes, such as 10.5, have exact binary
  // values.
  EXPECT_EQ(FontSizeAfter(GetParam().from, GetParam().step), GetParam().to);
}

// A size between two listed ones goes to its neighbour: 13 becomes 14 or 12. At the ends a step
// never moves the wrong way: 3 made smaller stays 3 instead of rising to 6, and 2160 made larger
// stays 2160.
INSTANTIATE_TEST_SUITE_P(
    Steps, SteppedFontSizeTest,
    testing::Values(StepCase{12, FontGesture::Larger, 14}, StepCase{12, FontGesture::Smaller, 11},
                    StepCase{10, FontGesture::Larger, 10.5},
                    StepCase{11, FontGesture::Smaller, 10.5}, StepCase{13, FontGesture::Larger, 14},
                    StepCase{13, FontGesture::Smaller, 12}, StepCase{72, FontGesture::Larger, 96},
                    StepCase{6, FontGesture::Smaller, 6}, StepCase{3, FontGesture::Smaller, 3},
                    StepCase{3, FontGesture::Larger, 6}, StepCase{2160, FontGesture::Larger, 2160},
                    StepCase{2000, FontGesture::Larger, 2160},
                    StepCase{2160, FontGesture::Smaller, 1800},
                    StepCase{36, FontGesture::Reset, 12}, StepCase{12, FontGesture::Reset, 12},
                    StepCase{7.25, FontGesture::Reset, 12}));

// The cap itself is accepted. NaN needs its own check because it compares false with everything,
// so a test that only rejects sizes too small or too large would let it through.
TEST(FontSizeTest, TakesSizesAboveZeroUpToTheCap) {
  EXPECT_TRUE(TakesFontSize(0.25));
  EXPECT_TRUE(TakesFontSize(12));
  EXPECT_TRUE(TakesFontSize(2160));
  EXPECT_FALSE(TakesFontSize(2160.01));
  EXPECT_FALSE(TakesFontSize(0));
  EXPECT_FALSE(TakesFontSize(-3));
  EXPECT_FALSE(TakesFontSize(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(TakesFontSize(std::nan("")));
}

TEST(FontSizeTest, KeepsFourFractionDigits) {
  EXPECT_EQ(RoundedFontSize(10.123456), 10.1235);
  EXPECT_EQ(RoundedFontSize(static_cast<float>(9.75)), 9.75);
  // A float's 10.1 is 10.1000003...: reported as the 10.1 that was stored.
  EXPECT_EQ(RoundedFontSize(static_cast<float>(10.1)), 10.1);
  EXPECT_EQ(RoundedFontSize(12), 12);
}

// One wheel serves the whole test, so each turn starts from the remainder left before it: 60 gives
// nothing, and the next 60 completes 120. The order of the calls matters.
TEST(FontWheelTest, StepsOnceAWholeNotchIsTurned) {
  FontWheel wheel;
  EXPECT_EQ(wheel.Turn(120), 1);
  EXPECT_EQ(wheel.Turn(60), 0);  // half a notch of a fine wheel: not yet
  EXPECT_EQ(wheel.Turn(60), 1);
  EXPECT_EQ(wheel.Turn(-240), -2);
  EXPECT_EQ(wheel.Turn(-100), 0);
  EXPECT_EQ(wheel.Turn(100), 0) << "turned back, the remainder is gone again";
  EXPECT_EQ(wheel.Turn(360), 3);
}

// Without the release, 90 and 90 would make 180 and give a step. After it the second 90 starts
// from zero, and 30 more completes the notch.
TEST(FontWheelTest, ReleaseForgetsAPartialNotch) {
  FontWheel wheel;
  EXPECT_EQ(wheel.Turn(90), 0);
  wheel.Release();
  EXPECT_EQ(wheel.Turn(90), 0);
  EXPECT_EQ(wheel.Turn(30), 1);
}

// A text area gives FontWheel each turn made with Ctrl held and calls Release at a plain scroll.
class FontWheelTableTest : public testing::TestWithParam<WheelCase> {};

TEST_P(FontWheelTableTest, StepsForWholeNotchesSinceTheLastPlainScroll) {
  FontWheel wheel;
  int steps = 0;
  for (const WheelTurn& turn : GetParam().turns) {
    if (turn.ctrl) {
      steps += wheel.Turn(turn.eighths);
    } else {
      wheel.Release();
    }
  }
  EXPECT_EQ(steps, GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(Turns, FontWheelTableTest, testing::ValuesIn(WheelCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vokil
