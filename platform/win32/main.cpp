// The program's start on Windows: create the desktop's services and the note window, and run
// until the window closes.
#include "platform/win32/win32_window_services.h"
#include "core/window/note_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  const auto services = vokil::CreateWin32WindowServices(instance, showCommand);
  vokil::Form1 form(*services);
  return services->Run(form);
}
