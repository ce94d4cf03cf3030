// The window services on the Win32 API: Form1 is a top-level window, Text1 a multi-line EDIT
// control that fills it, Timer1 a window timer.
#pragma once

#include "platform/win32/win32_handles.h"

#include <memory>

#include "core/window/window_services.h"

namespace vokil {

// Registers the window class and creates the note's window, hidden, with its text area.
// `instance` is the program's module, `showCommand` how wWinMain was asked to show the window.
// The window is shown by Run; if it cannot be created, Run returns 1 at once.
std::unique_ptr<WindowServices> CreateWin32WindowServices(HINSTANCE instance, int showCommand);

}  // namespace vokil
