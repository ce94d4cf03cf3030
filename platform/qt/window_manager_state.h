// What the window manager says of a window's state, asked of the X server directly: Qt learns
// of a state that the window manager chose itself (a rule that opens the note maximized) only
// after the window is already framed.
#pragma once

#include <QMargins>
#include <cstdint>
#include <optional>

namespace vokil {

// False when the window manager shows `window` maximized, minimized or full screen; true when it
// shows it as a normal window, or when that cannot be told.
bool ShownAsNormal(std::uint32_t window);

// Keeps `window` above other windows, or no longer, through its _NET_WM_STATE_ABOVE state, on
// the window as it is: a mapped window asks the window manager with a _NET_WM_STATE message to
// the root window, an unmapped one has the state set in its own property, which the window
// manager reads when the window is mapped. False when there is no X connection to ask on.
bool SetKeptAbove(std::uint32_t window, bool above, bool mapped);

// The margins in pixels (X's, not scaled) that the window manager will put around `window` when
// it frames it, asked of the window manager before the window is mapped. Nothing when no window
// manager that can tell is running, or when it has not answered within `timeoutMs`.
std::optional<QMargins> AskFrameMargins(std::uint32_t window, int timeoutMs);

// The same for a plain normal window that no rule of the window manager's picks out: the margins
// of a normal window where the note's own window is framed otherwise (opened maximized).
std::optional<QMargins> AskPlainFrameMargins(int timeoutMs);

}  // namespace vokil
