/*
 * Does the arithmetic behind the font size gestures: searching a list of sizes for the next step,
 * testing and rounding a size, and gathering wheel turns into notches. Only FontWheel keeps state
 * between calls.
 */
#include "core/window/font_size.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vokil {
namespace {

// The sizes a gesture steps through, in points, smallest first.
constexpr std::array kFontSteps = {6.0,    7.0,
                                   8.0,    9.0,
                                   10.0,   10.5,
                                   11.0,   12.0,
                                   14.0,   16.0,
                                   18.0,   20.0,
                                   22.0,   24.0,
                                   26.0,   28.0,
                                   36.0,   48.0,
                                   72.0,   96.0,
                                   120.0,  144.0,
                                   192.0,  240.0,
                                   288.0,  360.0,
                                   480.0,  600.0,
                                   720.0,  960.0,
                                   1200.0, 1440.0,
                                   1800.0, double{kLargestFontSize}};
// The binary searches in FontSizeAfter need ascending order.
static_assert(std::ranges::is_sorted(kFontSteps));

}  // namespace

bool TakesFontSize(double points) {
  return std::isfinite(points) && points > 0.0 && points <= kLargestFontSize;
}

double RoundedFontSize(double points) { return std::round(points * 10000.0) / 10000.0; }

double FontSizeAfter(double points, FontGesture gesture) {
  switch (gesture) {
    // Finds the first size strictly above: 12 and 13 both give 14. From 2160 up there is none, and
    // the size stays.
    case FontGesture::Larger: {
      const auto next = std::ranges::upper_bound(kFontSteps, points);
      return next == kFontSteps.end() ? points : *next;
    }
    // Finds the first size not below `points` and takes the one before it: 12 gives 11, 13 gives
    // 12, 3000 gives 2160. At 6 or less the size stays.
    case FontGesture::Smaller: {
      const auto next = std::ranges::lower_bound(kFontSteps, points);
      return next == kFontSteps.begin() ? points : *(next - 1);
    }
    case FontGesture::Reset:
      return kResetFontSize;
  }
  return points;
}

// Two turns of 80 return 0, then 1 with 40 left over. The remainder keeps its sign and stays short
// of a notch, so turning back uses it up first.
int FontWheel::Turn(int eighths) {
  remainder_ += eighths;
  const int notches = remainder_ / kNotch;  // truncates toward zero, both ways
  remainder_ -= notches * kNotch;
  return notches;
}

}  // namespace vokil
