// The window services on Qt 6 Widgets under X11.
#pragma once

#include <memory>

#include "core/window/window_services.h"

namespace vokil {

// Creates the application object and the note's window. `argc` and `argv` must outlive the
// returned object.
std::unique_ptr<WindowServices> CreateQtWindowServices(int& argc, char** argv);

}  // namespace vokil
