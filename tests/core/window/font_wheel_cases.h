// The wheel's turns as the user makes them, with Ctrl held or not, and the font steps they come
// to: one table for FontWheel itself and for each desktop's text area, which must forget a
// fine-grained wheel's leftover turn at a plain scroll as FontWheel::Release does.
#pragma once

#include <ostream>
#include <vector>

#include "core/window/font_size.h"

namespace vokil {

struct WheelTurn {
  int eighths;  // positive: away from the user
  bool ctrl;    // else a plain scroll of the text
};

struct WheelCase {
  const char* name;
  std::vector<WheelTurn> turns;
  int steps;  // the font steps after all turns: positive larger, negative smaller
};

inline void PrintTo(const WheelCase& c, std::ostream* out) { *out << c.name; }

inline const std::vector<WheelCase>& WheelCases() {
  static const std::vector<WheelCase> cases = {
      {"AWholeNotch", {{120, true}}, 1},
      {"FineTurnsAddUp", {{40, true}, {40, true}, {40, true}}, 1},
      {"ALeftoverWaitsForTheNextCtrlTurn", {{90, true}, {30, true}}, 1},
      {"APlainScrollForgetsTheLeftover", {{90, true}, {-120, false}, {90, true}}, 0},
      {"APlainScrollForgetsADownwardLeftover", {{-90, true}, {120, false}, {-90, true}}, 0},
      {"ASmallPlainTurnForgetsToo", {{110, true}, {5, false}, {10, true}}, 0},
      {"AfterAPlainScrollTurnsAddUpAgain", {{60, true}, {-120, false}, {60, true}, {60, true}}, 1},
      {"PlainScrollsAloneStepNothing", {{120, false}, {-240, false}}, 0},
      {"TurnedBackTheLeftoverIsGone", {{100, true}, {-100, true}, {20, true}}, 0},
      {"NotchesBothWays", {{240, true}, {-360, true}}, -1},
  };
  return cases;
}

// The size `steps` font steps from `points`.
inline double SizeAfterSteps(double points, int steps) {
  for (; steps > 0; --steps) points = FontSizeAfter(points, FontGesture::Larger);
  for (; steps < 0; ++steps) points = FontSizeAfter(points, FontGesture::Smaller);
  return points;
}

}  // namespace vokil
