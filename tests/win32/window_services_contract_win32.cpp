// The window services' contract on the Win32 services, under Wine: the user's input comes as
// the messages Windows sends the note's EDIT control (WM_CHAR a UTF-16 unit at a time, WM_PASTE
// after the clipboard was filled).
#include <windows.h>

#include <memory>
#include <string>

#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window_services.h"
#include "tests/core/window/window_services_contract.h"

namespace vokil {
namespace {

::HWND NoteWindow(const WindowServices& services) {
  return reinterpret_cast<::HWND>(services.Handle());
}

::HWND EditOf(const WindowServices& services) {
  return ::FindWindowExW(NoteWindow(services), nullptr, L"Edit", nullptr);
}

// The text of the notice shown in the note, empty when none shows.
std::u16string InNoteNotice(const WindowServices& services) {
  const ::HWND notice =
      ::FindWindowExW(NoteWindow(services), nullptr, L"VokilLimitNotice", nullptr);
  // Its own visible style: the note's window itself need not be shown in these tests.
  if (!notice || !(::GetWindowLongW(notice, GWL_STYLE) & WS_VISIBLE)) return {};
  wchar_t text[1024] = {};
  const int length = ::GetWindowTextW(notice, text, 1024);
  return std::u16string(text, text + length);
}

std::u16string TitleOf(const WindowServices& services) {
  const ::HWND window = NoteWindow(services);
  std::wstring title(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  title.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
  return FromWide(title);
}

bool FillClipboard(::HWND owner, std::u16string_view text) {
  if (!::OpenClipboard(owner)) return false;
  ::EmptyClipboard();
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool done = false;
  if (auto* copy = static_cast<wchar_t*>(::GlobalLock(memory))) {
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = L'\0';
    ::GlobalUnlock(memory);
    done = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  }
  if (!done && memory) ::GlobalFree(memory);
  ::CloseClipboard();
  return done;
}

ContractDesktop MakeWin32() {
  ContractDesktop desktop;
  desktop.services = CreateWin32WindowServices(::GetModuleHandleW(nullptr), SW_SHOWNORMAL);
  const WindowServices* services = desktop.services.get();
  desktop.paste = [services](std::u16string_view text) {
    ASSERT_TRUE(FillClipboard(EditOf(*services), text));
    ::SendMessageW(EditOf(*services), WM_PASTE, 0, 0);
  };
  desktop.type = [services](std::u16string_view character) {
    for (const char16_t unit : character) ::SendMessageW(EditOf(*services), WM_CHAR, unit, 1);
  };
  // No balloon tip shows under Wine: a notice shows in the note's own notice window (the
  // typing limit's after the caption too).
  desktop.showsNotice = [services](std::u16string_view message) {
    return InNoteNotice(*services) == message;
  };
  desktop.title = [services] { return TitleOf(*services); };
  desktop.caretToEnd = [services] {
    const ::HWND edit = EditOf(*services);
    const int length = ::GetWindowTextLengthW(edit);
    ::SendMessageW(edit, EM_SETSEL, length, length);
  };
  // The menu opens as the Menu key opens it (WM_CONTEXTMENU at -1, -1); the keys waiting in the
  // queue then move up from the bottom to the entry and pick it, as the user's arrows and
  // Return would.
  desktop.pickMenuEntry = [services](std::u16string_view label) {
    const ::HWND edit = EditOf(*services);
    std::size_t fromBottom = 0;
    for (std::size_t i = 0; i < kNoteMenuItems.size(); ++i) {
      if (kNoteMenuItems[i].label == label) fromBottom = kNoteMenuItems.size() - i;
    }
    ASSERT_NE(fromBottom, 0u);
    for (std::size_t i = 0; i < fromBottom; ++i) ::PostMessageW(edit, WM_KEYDOWN, VK_UP, 1);
    ::PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
    ::SendMessageW(edit, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit), -1);
  };
  return desktop;
}

INSTANTIATE_TEST_SUITE_P(Win32, WindowServicesContract,
                         ::testing::Values(ContractImplementation{"Win32", MakeWin32}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vokil
