// What the window manager says of a window's state, asked of the X server directly: Qt learns
// of a state that the window manager chose itself (a rule that opens the note maximized) only
// after the window is already framed.
#pragma once

#include <cstdint>

namespace vokil {

// False when the window manager shows `window` maximized, minimized or full screen; true when it
// shows it as a normal window, or when that cannot be told.
bool ShownAsNormal(std::uint32_t window);

}  // namespace vokil
