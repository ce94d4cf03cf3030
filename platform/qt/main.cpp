// The program's start: read the command line, then create the desktop's services and the note
// window, and run until the window closes. --help and --version answer before Qt starts, so they
// need no display and open no window.
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/window/note_window.h"
#include "platform/command_line.h"
#include "platform/qt/qt_window_services.h"

namespace {

// The options QGuiApplication and QApplication read themselves on X11 (a session manager
// restarts a program with -session, for one): they reach Qt as given.
constexpr std::array kQtOptions{
    vokil::ToolkitOption{"display", true},       vokil::ToolkitOption{"session", true},
    vokil::ToolkitOption{"platform", true},      vokil::ToolkitOption{"platformpluginpath", true},
    vokil::ToolkitOption{"platformtheme", true}, vokil::ToolkitOption{"plugin", true},
    vokil::ToolkitOption{"qmljsdebugger", true}, vokil::ToolkitOption{"qwindowgeometry", true},
    vokil::ToolkitOption{"qwindowicon", true},   vokil::ToolkitOption{"qwindowtitle", true},
    vokil::ToolkitOption{"geometry", true},      vokil::ToolkitOption{"name", true},
    vokil::ToolkitOption{"title", true},         vokil::ToolkitOption{"visual", true},
    vokil::ToolkitOption{"style", true},         vokil::ToolkitOption{"stylesheet", true},
    vokil::ToolkitOption{"reverse", false},      vokil::ToolkitOption{"widgetcount", false},
    vokil::ToolkitOption{"nograb", false},       vokil::ToolkitOption{"dograb", false},
    vokil::ToolkitOption{"sync", false},         vokil::ToolkitOption{"cmap", false},
};

// Writes an answer whole; a closed or full stream only loses the text, not the status.
void Print(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const vokil::CommandLine line = vokil::ReadCommandLine(arguments, {kQtOptions});
  switch (line.action) {
    case vokil::CommandAction::ShowHelp:
      Print(stdout, vokil::HelpText());
      return vokil::kAnsweredStatus;
    case vokil::CommandAction::ShowVersion:
      Print(stdout, vokil::VersionText());
      return vokil::kAnsweredStatus;
    case vokil::CommandAction::Refuse:
      Print(stderr, vokil::RefusalText(line));
      return vokil::kUsageErrorStatus;
    case vokil::CommandAction::RunNote:
      break;
  }
  const auto services = vokil::CreateQtWindowServices(argc, argv);
  // The note's file is decided here, once: the note never moves to another while it runs.
  const std::optional<std::filesystem::path> note = vokil::PlaceNote(*services);
  if (!note) return 1;
  vokil::Form1 form(*services, *note, {}, vokil::UserFilesOfTheNote());
  return services->Run(form);
}
