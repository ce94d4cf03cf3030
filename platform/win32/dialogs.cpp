#include "platform/win32/dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "core/window/dialog_words.h"
#include "core/window/note_menu.h"
#include "platform/win32/resources.h"
#include "platform/win32/win32_text.h"

namespace vokil {
namespace {

// The same UTF-16 units as the wide API takes them.
const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Task dialogs come with version 6 of the common controls, which the program's manifest asks
// for; looked up at run time so that the program still starts where only an older one loads.
TaskDialogIndirectFunction TaskDialogIndirectIfAvailable() {
  HMODULE controls = ::GetModuleHandleW(L"comctl32.dll");
  if (!controls) return nullptr;
  return reinterpret_cast<TaskDialogIndirectFunction>(
      reinterpret_cast<void (*)()>(::GetProcAddress(controls, "TaskDialogIndirect")));
}

// The first button, the default, is the dialog's Cancel: Escape and the close button answer
// with IDCANCEL, and Wine's task dialog ends on Escape only when a button has that id.
constexpr int kFirstButton = IDCANCEL;
constexpr int kSecondButton = 101;

// Asks `message` with two buttons of the note's own and returns whether the second was chosen;
// the first, the default, is what Escape or a closed dialog answers. Without task dialogs the box
// has standard buttons only, OK for the second choice and Cancel, the default, for the first, and
// `howToAnswer` after the message says so.
bool ChoosesSecond(::HWND owner, const std::u16string& caption, const std::u16string& message,
                   const wchar_t* first, const wchar_t* second,
                   const std::u16string& howToAnswer) {
  const std::wstring title = ToWide(caption);
  const std::wstring text = ToWide(message);
  if (const TaskDialogIndirectFunction taskDialog = TaskDialogIndirectIfAvailable()) {
    const TASKDIALOG_BUTTON buttons[] = {{kFirstButton, first}, {kSecondButton, second}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = text.c_str();
    config.cButtons = static_cast<UINT>(std::size(buttons));
    config.pButtons = buttons;
    config.nDefaultButton = kFirstButton;
    int chosen = 0;
    if (SUCCEEDED(taskDialog(&config, &chosen, nullptr, nullptr))) return chosen == kSecondButton;
  }
  const std::wstring explained = text + L"\n\n" + ToWide(howToAnswer);
  return ::MessageBoxW(owner, explained.c_str(), title.c_str(),
                       MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) == IDOK;
}

}  // namespace

void ShowFailureDialog(::HWND owner, const std::u16string& caption,
                       const std::u16string& message) {
  ::MessageBoxW(owner, ToWide(message).c_str(), ToWide(caption).c_str(), MB_OK | MB_ICONERROR);
}

void ShowInformationDialog(::HWND owner, const std::u16string& caption,
                           const std::u16string& message) {
  ::MessageBoxW(owner, ToWide(message).c_str(), ToWide(caption).c_str(),
                MB_OK | MB_ICONINFORMATION);
}

namespace {

// The version box's parts, in pixels of the dialog's font and DPI.
constexpr int kAboutIconPoints = 36;  // the icon's side: 48 pixels at 96 DPI

// The DPI the window (or the screen, for none) is drawn at.
UINT GetDpi(::HWND window) {
  const HDC dc = ::GetDC(window);
  if (!dc) return 96;
  const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
  ::ReleaseDC(window, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

struct AboutBox {
  std::wstring text;
  HICON icon = nullptr;
};

// Lays the version box out around its text as measured, so that the static control is as wide
// as the widest line: a narrower one would break lines again, anywhere inside a word.
void LayOutAbout(::HWND box, const AboutBox& about) {
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(box, WM_GETFONT, 0, 0));
  RECT text{};
  if (const HDC dc = ::GetDC(box)) {
    const HGDIOBJ old = ::SelectObject(dc, font);
    ::DrawTextW(dc, about.text.c_str(), -1, &text, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    ::SelectObject(dc, old);
    ::ReleaseDC(box, dc);
  }
  RECT units{7, 7, 50, 14};  // margin, gap; the button's width and height, in dialog units
  ::MapDialogRect(box, &units);
  const int margin = units.left;
  const int dpi = static_cast<int>(GetDpi(box));
  const int side = ::MulDiv(kAboutIconPoints, dpi, 72);
  const int textWidth = text.right - text.left + 2;
  const int textHeight = text.bottom - text.top;
  const int width = margin + side + margin + textWidth + margin;
  const int buttonTop = margin + std::max(side, textHeight) + margin;
  const int height = buttonTop + units.bottom + margin;

  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const ::HWND picture = ::CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON,
                                           margin, margin, side, side, box, nullptr, instance,
                                           nullptr);
  ::SendMessageW(picture, STM_SETICON, reinterpret_cast<WPARAM>(about.icon), 0);
  ::SetWindowPos(picture, nullptr, margin, margin, side, side, SWP_NOZORDER | SWP_NOACTIVATE);
  const ::HWND words = ::CreateWindowExW(
      0, L"STATIC", about.text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
      margin + side + margin, margin, textWidth, textHeight, box, nullptr, instance, nullptr);
  ::SendMessageW(words, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  const ::HWND ok = ::CreateWindowExW(
      0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
      width - margin - units.right, buttonTop, units.right, units.bottom, box,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), instance, nullptr);
  ::SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  internal::PlaceAroundOwner(box, width, height);
  ::SendMessageW(box, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(about.icon));
  ::SetFocus(ok);
}

INT_PTR CALLBACK AboutProc(::HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      LayOutAbout(box, *reinterpret_cast<const AboutBox*>(lParam));
      return FALSE;  // the focus is set: on OK
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        ::EndDialog(box, IDOK);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

namespace internal {

std::vector<WORD> DialogTemplate(std::wstring_view title, DWORD style) {
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD));
  auto* head = reinterpret_cast<DLGTEMPLATE*>(words.data());
  head->style = DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | style;
  words.push_back(0);  // no menu
  words.push_back(0);  // the standard dialog class
  words.insert(words.end(), title.begin(), title.end());
  words.push_back(0);
  words.push_back(9);  // points
  constexpr std::wstring_view face = L"MS Shell Dlg";
  words.insert(words.end(), face.begin(), face.end());
  words.push_back(0);
  return words;
}

void PlaceAroundOwner(::HWND box, int width, int height) {
  RECT frame{0, 0, width, height};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(box, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongW(box, GWL_EXSTYLE)));
  const int frameWidth = frame.right - frame.left;
  const int frameHeight = frame.bottom - frame.top;
  RECT around{};
  const ::HWND owner = ::GetWindow(box, GW_OWNER);
  if (!owner || !::GetWindowRect(owner, &around)) {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
  }
  const int left = around.left + (around.right - around.left - frameWidth) / 2;
  const int top = around.top + (around.bottom - around.top - frameHeight) / 2;
  ::SetWindowPos(box, nullptr, std::max(0, left), std::max(0, top), frameWidth, frameHeight,
                 SWP_NOZORDER);
}

}  // namespace internal

void ShowAboutDialog(::HWND owner, const std::u16string& text) {
  AboutBox about{ToWide(text), nullptr};
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const int side = ::MulDiv(kAboutIconPoints, static_cast<int>(GetDpi(owner)), 72);
  about.icon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(VOKIL_ICON), IMAGE_ICON,
                                               side, side, LR_DEFAULTCOLOR));
  const bool own = about.icon != nullptr;
  if (!own) about.icon = ::LoadIconW(nullptr, IDI_APPLICATION);
  std::vector<WORD> layout = internal::DialogTemplate(ToWide(kAboutTitle), DS_MODALFRAME);
  ::DialogBoxIndirectParamW(instance, reinterpret_cast<const DLGTEMPLATE*>(layout.data()), owner,
                            AboutProc, reinterpret_cast<LPARAM>(&about));
  if (own) ::DestroyIcon(about.icon);
}

ReadFailureChoice AskReadFailureDialog(::HWND owner, const std::u16string& caption,
                                       const std::u16string& message) {
  return ChoosesSecond(owner, caption, message, Wide(kQuitButton), Wide(kStartAfreshButton),
                       u"「OK」を押すとファイルを移して新しく始め、"
                       u"「キャンセル」を押すと終了します。")
             ? ReadFailureChoice::StartAfresh
             : ReadFailureChoice::Quit;
}

SaveFailureChoice AskSaveFailureDialog(::HWND owner, const std::u16string& caption,
                                       const std::u16string& message) {
  return ChoosesSecond(
             owner, caption, message, Wide(kKeepOpenButton), Wide(kQuitWithoutSavingButton),
             u"「OK」を押すと保存せずに終了し、「キャンセル」を押すと付箋を開いたままにします。")
             ? SaveFailureChoice::QuitWithoutSaving
             : SaveFailureChoice::KeepOpen;
}

}  // namespace vokil
