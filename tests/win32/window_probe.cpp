// The window tests' eyes inside Wine's own desktop, where Wine manages the windows as Windows
// does and no X tool can see them: `window_probe OUT` writes to the file OUT (a Windows path)
// the foreground window, the window with the keyboard focus and every top-level window, top of
// the z-order first. It writes OUT.tmp and renames it over OUT, so that a reader finds the answer
// whole or not at all. Standard output would not reach the test: Wine's desktop launcher starts
// the program.
//
// OUT's lines, fields separated by tabs, handles in hexadecimal, text in UTF-8:
//   foreground HANDLE
//   focus HANDLE CLASS
//   window HANDLE CLASS VISIBLE TOPMOST ICONIC LEFT TOP RIGHT BOTTOM INPUT CAPTION
//                                                                     (one per window)
// INPUT is the active window of the input state that the window's thread has: its own (or
// none) unless that thread's input is attached to another program's, whose windows then show.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  // A tab or line break in a caption would break the line's fields.
  for (char& c : out) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

std::string ClassOf(HWND window) {
  wchar_t name[256] = {};
  if (!window || ::GetClassNameW(window, name, 256) == 0) return "-";
  return Utf8(name);
}

std::string CaptionOf(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
  caption.resize(static_cast<std::size_t>(::GetWindowTextW(window, caption.data(), length + 1)));
  return Utf8(caption);
}

std::string Hex(HWND window) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
  return text;
}

// The active window as the input state of `window`'s thread sees it.
HWND InputActive(HWND window) {
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &thread)) return nullptr;
  return thread.hwndActive;
}

std::string WindowLine(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  const LONG_PTR exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
  char numbers[128];
  std::snprintf(numbers, sizeof numbers, "%d\t%d\t%d\t%ld\t%ld\t%ld\t%ld",
                ::IsWindowVisible(window) ? 1 : 0, (exStyle & WS_EX_TOPMOST) ? 1 : 0,
                ::IsIconic(window) ? 1 : 0, rect.left, rect.top, rect.right, rect.bottom);
  return "window\t" + Hex(window) + "\t" + ClassOf(window) + "\t" + numbers + "\t" +
         Hex(InputActive(window)) + "\t" + CaptionOf(window) + "\n";
}

BOOL CALLBACK AddWindow(HWND window, LPARAM windows) {
  reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
  return TRUE;
}

std::string Report() {
  const HWND foreground = ::GetForegroundWindow();
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  HWND focus = nullptr;
  if (foreground && ::GetGUIThreadInfo(::GetWindowThreadProcessId(foreground, nullptr), &thread)) {
    focus = thread.hwndFocus;
  }
  std::string report = "foreground\t" + Hex(foreground) + "\n";
  report += "focus\t" + Hex(focus) + "\t" + ClassOf(focus) + "\n";
  std::vector<HWND> windows;
  ::EnumWindows(AddWindow, reinterpret_cast<LPARAM>(&windows));
  for (HWND window : windows) report += WindowLine(window);
  return report;
}

bool WriteWhole(const std::wstring& path, const std::string& content) {
  const std::wstring temporary = path + L".tmp";
  HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool wrote =
      ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
      written == content.size();
  ::CloseHandle(file);
  return wrote && ::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

// A program without a console, so that no console window joins the windows it reports.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  if (__argc != 2) return 2;
  return WriteWhole(__wargv[1], Report()) ? 0 : 1;
}
