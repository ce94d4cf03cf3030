// The note's font size as the user changes it: the sizes the gestures step through, the largest
// size the note takes, the size Ctrl+0 goes back to, how the wheel's turns become steps, and the
// precision a size is kept in. Each desktop's text area only says which gesture the user made.
#pragma once

namespace vokil {

// The largest font size in points that the note takes, from its file or a gesture: beyond it a
// text area would stall laying out a single character.
inline constexpr float kLargestFontSize = 2160.0f;
// What Ctrl+0 goes back to: the note's first size, in points.
inline constexpr double kResetFontSize = 12.0;

// Whether a text area takes `points` as its font size: above zero, finite and no more than
// kLargestFontSize. A size it does not take leaves the font as it was.
[[nodiscard]] bool TakesFontSize(double points);

// `points` kept to four fraction digits, as the note reports and saves a font size.
[[nodiscard]] double RoundedFontSize(double points);

// The user's font size gestures: Ctrl++ (and a wheel notch up), Ctrl+- (a notch down), Ctrl+0.
enum class FontGesture { Larger, Smaller, Reset };

// The size after `gesture` from `points`: the listed size next above or below (the usual list
// of word processors, 6 to 72, continued up to kLargestFontSize), `points` itself when there is
// none that way, and kResetFontSize for Reset.
[[nodiscard]] double FontSizeAfter(double points, FontGesture gesture);

// Adds up a wheel's turns made with Ctrl held into whole notches, so that a fine-grained wheel's
// small turns step the size once a whole notch has been turned.
class FontWheel final {
 public:
  // One notch, in eighths of a degree (Qt's angleDelta, Windows' WHEEL_DELTA).
  static constexpr int kNotch = 120;

  // Ctrl was held while the wheel turned by `eighths` (positive: away from the user). Returns
  // the whole notches now turned, positive for larger, negative for smaller; the rest waits.
  [[nodiscard]] int Turn(int eighths);
  // The wheel turned without Ctrl: what was turned so far is forgotten.
  void Release() { remainder_ = 0; }

 private:
  int remainder_ = 0;
};

}  // namespace vokil
