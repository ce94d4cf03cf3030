// The program's start on Windows: read the command line, then create the desktop's services and
// the note window, and run until the window closes. --help, --version (and /?) answer before
// any window exists.
//
// A Windows program has no console of its own, so an answer goes where it can be read: to the
// standard output or error handed to the program when that is a file or a pipe (a script, a
// redirect), else to the console of the program that started it (a command prompt), else into a
// message box.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/window/note_window.h"
#include "platform/command_line.h"
#include "platform/win32/win32_window_services.h"

namespace {

std::string ToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr,
                                          nullptr);
  std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
  }
  return out;
}

std::wstring FromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), units);
  return out;
}

// True when the whole text went to `handle`, a file or pipe the program was started with.
bool WriteToRedirect(DWORD which, const std::string& text) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) return false;
  DWORD written = 0;
  return ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

// True when the text reached the console of the program that started this one.
bool WriteToParentConsole(const std::string& text) {
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr);
  bool done = false;
  if (console != INVALID_HANDLE_VALUE) {
    // The console shows UTF-16 as it is; the line ends it needs are CR LF.
    std::wstring wide;
    for (const wchar_t unit : FromUtf8(text)) {
      if (unit == L'\n') wide += L'\r';
      wide += unit;
    }
    DWORD written = 0;
    done = ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                           nullptr) != 0;
    ::CloseHandle(console);
  }
  ::FreeConsole();
  return done;
}

void Answer(DWORD which, const std::string& text, UINT icon) {
  if (WriteToRedirect(which, text) || WriteToParentConsole(text)) return;
  ::MessageBoxW(nullptr, FromUtf8(text).c_str(), L"ヴォキル", MB_OK | icon);
}

// The arguments after the program's name, in UTF-8, as the C runtime split them.
std::vector<std::string> Arguments() {
  std::vector<std::string> out;
  for (int i = 1; i < __argc && __wargv != nullptr; ++i) out.push_back(ToUtf8(__wargv[i]));
  return out;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  const std::vector<std::string> arguments = Arguments();
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  const vokil::CommandLine line =
      vokil::ReadCommandLine(views, {.toolkit = {}, .slashQuestionIsHelp = true});
  switch (line.action) {
    case vokil::CommandAction::ShowHelp:
      Answer(STD_OUTPUT_HANDLE, vokil::HelpText(), MB_ICONINFORMATION);
      return vokil::kAnsweredStatus;
    case vokil::CommandAction::ShowVersion:
      Answer(STD_OUTPUT_HANDLE, vokil::VersionText(), MB_ICONINFORMATION);
      return vokil::kAnsweredStatus;
    case vokil::CommandAction::Refuse:
      Answer(STD_ERROR_HANDLE, vokil::RefusalText(line), MB_ICONERROR);
      return vokil::kUsageErrorStatus;
    case vokil::CommandAction::RunNote:
      break;
  }
  const auto services = vokil::CreateWin32WindowServices(instance, showCommand);
  // The note's file is decided here, once: the note never moves to another while it runs.
  const std::optional<std::filesystem::path> note = vokil::PlaceNote(*services);
  if (!note) return 1;
  vokil::Form1 form(*services, *note, {}, vokil::UserFilesOfTheNote());
  return services->Run(form);
}
