// The window services on Qt 6 Widgets under X11.
#pragma once

#include <memory>

#include "core/window/window_services.h"

namespace vokil {

// Creates the application object and the note's window on Qt's platform plugin `platform`.
// `argc` and `argv` must outlive the returned object. The note needs X11 (placement, the
// topmost state and the pointer's position), which a Wayland session gives through XWayland;
// the tests run the services offscreen.
std::unique_ptr<WindowServices> CreateQtWindowServices(int& argc, char** argv,
                                                       const char* platform = "xcb");

}  // namespace vokil
