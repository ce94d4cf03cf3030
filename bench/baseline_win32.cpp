// The floor for the Win32 desktop: a bare Win32 program with one top-level window whose client
// area is one multi-line EDIT control, at the note's design client size and with its font, and
// nothing else. bench/wine_bench.py times its start-up to the first paint under Wine beside
// vokil.exe's.
//
//   baseline_win32.exe [TEXT]
//
// TEXT names a file of UTF-16LE text that the control shows, so that a note with text is
// measured against the floor of showing the same text.
#include <windows.h>

#include <string>

namespace {

constexpr wchar_t kClassName[] = L"VokilBaselineWin32";
// The note's design: client area 6780 x 4125 twips at (2295, 1755), 15 twips to a pixel.
constexpr int kClientLeft = 153;
constexpr int kClientTop = 117;
constexpr int kClientWidth = 452;
constexpr int kClientHeight = 275;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;

// Owned by the window: made in WM_CREATE, deleted in WM_DESTROY.
struct Controls {
  HWND edit = nullptr;
  HFONT font = nullptr;
};

HFONT DesignFont() {
  // 12 points at 96 dots per inch: a character height of 16 pixels.
  return CreateFontW(-MulDiv(12, 96, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, L"ＭＳ Ｐゴシック");
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* controls = reinterpret_cast<Controls*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_CREATE: {
      controls = static_cast<Controls*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controls));
      controls->edit = CreateWindowExW(
          0, L"EDIT", L"",
          WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 0, 0,
          kClientWidth, kClientHeight, window, nullptr, GetModuleHandleW(nullptr), nullptr);
      if (controls->edit == nullptr) return -1;
      controls->font = DesignFont();
      SendMessageW(controls->edit, WM_SETFONT, reinterpret_cast<WPARAM>(controls->font), FALSE);
      SendMessageW(controls->edit, EM_SETLIMITTEXT, 10000, 0);
      return 0;
    }
    case WM_SIZE:
      if (controls != nullptr && controls->edit != nullptr && wparam != SIZE_MINIMIZED) {
        MoveWindow(controls->edit, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
      }
      return 0;
    case WM_SETFOCUS:
      if (controls != nullptr && controls->edit != nullptr) SetFocus(controls->edit);
      return 0;
    case WM_DESTROY:
      if (controls != nullptr && controls->font != nullptr) DeleteObject(controls->font);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

// The whole file at `path` as UTF-16LE text; empty when it cannot be read.
std::wstring TextOf(const wchar_t* path) {
  std::wstring text;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return text;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart < (1 << 30)) {
    text.resize(static_cast<std::size_t>(size.QuadPart) / sizeof(wchar_t));
    DWORD read = 0;
    if (!ReadFile(file, text.data(), DWORD(text.size() * sizeof(wchar_t)), &read, nullptr)) {
      read = 0;
    }
    text.resize(read / sizeof(wchar_t));
  }
  CloseHandle(file);
  return text;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int show) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  // IDC_ARROW by number: its macro is a narrow string unless UNICODE is defined.
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kClassName;
  if (RegisterClassExW(&window_class) == 0) return 1;

  // The frame around the design's client rectangle, as this system draws it.
  RECT frame{kClientLeft, kClientTop, kClientLeft + kClientWidth, kClientTop + kClientHeight};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);

  Controls controls;
  HWND window = CreateWindowExW(kExStyle, kClassName, L"vokil baseline", kStyle, frame.left,
                                frame.top, frame.right - frame.left, frame.bottom - frame.top,
                                nullptr, nullptr, instance, &controls);
  if (window == nullptr) return 1;
  if (commandLine != nullptr && *commandLine != L'\0') {
    SetWindowTextW(controls.edit, TextOf(commandLine).c_str());
  }
  ShowWindow(window, show);
  UpdateWindow(window);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
