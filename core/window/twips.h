// Twips and pixels: the design measures the window in twips, the desktops in pixels at 96 dots
// per inch, 15 twips to a pixel. Every conversion between the two goes through here.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

namespace vokil {

// Twips per pixel at 96 dots per inch, whatever the screen's real density.
inline constexpr float TwipsPerPixel = 15.0f;

// Turns twips into whole pixels: divides by 15 and rounds exact halves to the even neighbour.
// Values beyond 32 bits saturate.
inline std::int32_t TwipsToPixels(float twips) {
  // In double the quotient is exact enough that 2302.5 twips / 15 lands on the half, and
  // nearbyint rounds halves to even in the default rounding mode.
  const double pixels = std::nearbyint(static_cast<double>(twips) / TwipsPerPixel);
  if (!(pixels >= INT32_MIN && pixels <= INT32_MAX)) return pixels > 0 ? INT32_MAX : INT32_MIN;
  return static_cast<std::int32_t>(pixels);
}

// The twips of `pixels` whole pixels, as a desktop that measures whole pixels reports them.
inline float PixelsToTwips(std::int32_t pixels) {
  return static_cast<float>(pixels) * TwipsPerPixel;
}

}  // namespace vokil
