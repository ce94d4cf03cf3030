// Where the note's frame goes: kept where the user can see it and grab its title bar, and the
// twips asked for remembered while the desktop still shows the pixel they stand for, so that a
// note closed untouched writes back the very figures it read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/window/twips.h"
#include "core/window/window_services.h"

namespace vokil {

// The smallest outer frame, in pixels, that still shows a title bar to grab and a line of text.
inline constexpr std::int32_t kSmallestFrameWidth = 100;
inline constexpr std::int32_t kSmallestFrameHeight = 50;
// How much of the frame's top edge must lie on a screen for the user to grab the title bar.
inline constexpr std::int32_t kGrabPixels = 30;

// Where an outer frame (pixels) goes so that the user can see it and grab its title bar. A frame
// of a usable size whose title bar lies on a screen stays exactly as it is. Otherwise it is made
// no smaller than the smallest frame and no larger than the screen it lands on (the one it covers
// most, or the nearest one when it is off every screen), and moved just far enough that its top
// edge lies on that screen.
[[nodiscard]] ScreenArea KeepOnScreen(const ScreenArea& frame,
                                      const std::vector<ScreenArea>& screens);

// The outer frame's edges and extents in twips, as the note asked for them. The desktop measures
// whole pixels, so a stored 2302.5 reads back as 2310; while the desktop still reports the pixel
// that the twips asked for round to, the window has not moved and the twips asked for stand.
class AskedFrame final {
 public:
  enum Edge { kLeft, kTop, kWidth, kHeight };
  // The edge as the note tells it, from what the desktop `reported` (twips of whole pixels).
  [[nodiscard]] float Frame(Edge edge, float reported) const {
    const std::optional<float>& asked = asked_[edge];
    if (asked && PixelsToTwips(TwipsToPixels(*asked)) == reported) return *asked;
    return reported;
  }
  void Asked(Edge edge, float twips) { asked_[edge] = twips; }

 private:
  std::array<std::optional<float>, 4> asked_;
};

}  // namespace vokil
