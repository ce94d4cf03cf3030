#include "core/window/frame_placement.h"

#include <algorithm>

namespace vokil {
namespace {

// How far `frame` lies from `screen`, as the squared gap between the two rectangles.
double Distance(const ScreenArea& frame, const ScreenArea& screen) {
  const auto gap = [](double start, double length, double otherStart, double otherLength) {
    if (start + length <= otherStart) return otherStart - (start + length);
    if (otherStart + otherLength <= start) return start - (otherStart + otherLength);
    return 0.0;
  };
  const double dx = gap(frame.left, frame.width, screen.left, screen.width);
  const double dy = gap(frame.top, frame.height, screen.top, screen.height);
  return dx * dx + dy * dy;
}

std::int32_t Clamp(std::int32_t value, std::int32_t low, std::int32_t high) {
  return std::max(low, std::min(value, high));
}

std::int64_t OverlapLength(std::int64_t start, std::int64_t length, std::int64_t otherStart,
                           std::int64_t otherLength) {
  return std::max<std::int64_t>(
      0, std::min(start + length, otherStart + otherLength) - std::max(start, otherStart));
}

std::int64_t OverlapArea(const ScreenArea& a, const ScreenArea& b) {
  return OverlapLength(a.left, a.width, b.left, b.width) *
         OverlapLength(a.top, a.height, b.top, b.height);
}

// The user can take hold of the frame's title bar on `screen`: the frame's top edge lies on it,
// with room for the bar below it and enough of its width on the screen.
bool TitleBarOn(const ScreenArea& frame, const ScreenArea& screen) {
  const std::int64_t top = frame.top;
  return top >= screen.top && top + kGrabPixels <= std::int64_t{screen.top} + screen.height &&
         OverlapLength(frame.left, frame.width, screen.left, screen.width) >= kGrabPixels;
}

// The screen that the frame covers most, or the nearest when it covers none. `screens` is not
// empty.
const ScreenArea& LandingScreen(const ScreenArea& frame, const std::vector<ScreenArea>& screens) {
  const ScreenArea* best = &screens.front();
  for (const ScreenArea& screen : screens) {
    if (OverlapArea(frame, screen) > OverlapArea(frame, *best)) best = &screen;
  }
  if (OverlapArea(frame, *best) > 0) return *best;
  for (const ScreenArea& screen : screens) {
    if (Distance(frame, screen) < Distance(frame, *best)) best = &screen;
  }
  return *best;
}

}  // namespace

ScreenArea KeepOnScreen(const ScreenArea& frame, const std::vector<ScreenArea>& screens) {
  if (screens.empty()) return frame;  // nothing to measure against
  const bool usableSize =
      frame.width >= kSmallestFrameWidth && frame.height >= kSmallestFrameHeight;
  const ScreenArea& landing = LandingScreen(frame, screens);
  const bool fitsLanding = frame.width <= landing.width && frame.height <= landing.height;
  const bool grabbable = std::any_of(screens.begin(), screens.end(),
                                     [&](const ScreenArea& s) { return TitleBarOn(frame, s); });
  if (usableSize && fitsLanding && grabbable) return frame;

  ScreenArea placed;
  placed.width = Clamp(frame.width, std::min(kSmallestFrameWidth, landing.width), landing.width);
  placed.height =
      Clamp(frame.height, std::min(kSmallestFrameHeight, landing.height), landing.height);
  placed.left = frame.left;
  placed.top = frame.top;
  if (!TitleBarOn(placed, landing)) {
    placed.left = Clamp(frame.left, landing.left, landing.left + landing.width - placed.width);
    placed.top = Clamp(frame.top, landing.top, landing.top + landing.height - placed.height);
  }
  return placed;
}

}  // namespace vokil
