// The program's start: create the desktop's services and the note window, and run until the
// window closes.
#include "platform/qt/qt_window_services.h"
#include "core/window/note_window.h"

int main(int argc, char* argv[]) {
  const auto services = vokil::CreateQtWindowServices(argc, argv);
  vokil::Form1 form(*services);
  return services->Run(form);
}
