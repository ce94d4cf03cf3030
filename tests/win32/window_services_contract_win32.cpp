// The window services' contract on the Win32 services, under Wine: the user's input comes as
// the messages Windows sends the note's EDIT control (WM_CHAR a UTF-16 unit at a time, WM_PASTE
// after the clipboard was filled).
#include <windows.h>

#include <imm.h>

#include <memory>
#include <string>
#include <vector>

#include "core/window/login_start.h"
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

// The window logic of a session end that is called off: it saves at the session's end and
// again at the user's close afterwards.
class SessionEndCalledOff final : public WindowEvents {
 public:
  explicit SessionEndCalledOff(WindowServices& services) : services_(services) {}
  std::vector<std::string> events;

  void Load() override { services_.SetRecheckDelay(0); }
  void Resize() override {}
  CloseAnswer Unload() override {
    events.push_back("Unload");
    return CloseAnswer::Close;
  }
  void Timer() override {}
  void Settled() override {}
  void EndSession() override {
    events.push_back("EndSession");
    services_.Quit(0);
  }
  void Abandoned() override {}
  void NoteFileChanged() override {}
  void MenuChosen(NoteMenuEntry) override {}
  // Windows asks whether the session may end, then says that it goes on; the user closes.
  void Recheck() override {
    const ::HWND window = NoteWindow(services_);
    if (::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP)) {
      events.push_back("may end");
    }
    ::SendMessageW(window, WM_ENDSESSION, FALSE, ENDSESSION_CLOSEAPP);
    ::SendMessageW(window, WM_CLOSE, 0, 0);
  }

 private:
  WindowServices& services_;
};

TEST(Win32SessionEnd, AfterAnEndCalledOffTheCloseAsksTheNoteAgain) {
  const std::unique_ptr<WindowServices> services =
      CreateWin32WindowServices(::GetModuleHandleW(nullptr), SW_SHOWNORMAL);
  SessionEndCalledOff logic(*services);
  EXPECT_EQ(services->Run(logic), 0);
  EXPECT_EQ(logic.events, (std::vector<std::string>{"EndSession", "may end", "Unload"}));
}

// A text that replaces the shown one (a merge of someone else's edit) leaves the caret at its
// place in the text, so that the user's next key lands where they were typing.
TEST(Win32TextArea, ANewTextKeepsTheCaretsPlace) {
  const std::unique_ptr<WindowServices> services =
      CreateWin32WindowServices(::GetModuleHandleW(nullptr), SW_SHOWNORMAL);
  ::ShowWindow(NoteWindow(*services), SW_SHOWNOACTIVATE);
  ASSERT_TRUE(services->SetText(u"first line\r\nsecond"));
  const ::HWND edit = EditOf(*services);
  ::SendMessageW(edit, EM_SETSEL, 15, 15);  // in "second"
  ASSERT_TRUE(services->SetText(u"first line\r\nsecond, and more"));
  DWORD start = 0;
  DWORD end = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 15u);
  EXPECT_EQ(end, 15u);
}

// The labels of the context menu that shows while the timer fires, read and then dismissed.
std::vector<std::wstring> shownMenu;

void CALLBACK ReadShownMenu(::HWND, UINT, UINT_PTR timer, DWORD) {
  const ::HWND popup = ::FindWindowW(L"#32768", nullptr);
  if (!popup) return;  // not shown yet: the next tick looks again
  ::KillTimer(nullptr, timer);
  const auto menu = reinterpret_cast<HMENU>(::SendMessageW(popup, MN_GETHMENU, 0, 0));
  for (int i = 0; menu && i < ::GetMenuItemCount(menu); ++i) {
    wchar_t label[256] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(i), label, 256, MF_BYPOSITION);
    shownMenu.emplace_back(label);
  }
  ::EndMenu();
}

// The context menu as a Japanese Windows user knows the edit control's: every entry with its
// access key, the input method's entries where an IME is installed, then the note's own.
TEST(Win32TextArea, TheContextMenuHasTheControlsEntriesTheInputMethodsAndTheNotes) {
  const std::unique_ptr<WindowServices> services =
      CreateWin32WindowServices(::GetModuleHandleW(nullptr), SW_SHOWNORMAL);
  ::ShowWindow(NoteWindow(*services), SW_SHOWNORMAL);
  const ::HWND edit = EditOf(*services);
  shownMenu.clear();
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, ReadShownMenu);
  ::SendMessageW(edit, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit), -1);
  ::KillTimer(nullptr, timer);

  std::vector<std::wstring> expected{L"元に戻す(&U)", L"",       L"切り取り(&T)",
                                     L"コピー(&C)",   L"貼り付け(&P)", L"削除(&D)",
                                     L"",             L"すべて選択(&A)", L""};
  if (::ImmIsIME(::GetKeyboardLayout(0))) {
    for (const wchar_t* entry : {L"IME を開く(&O)", L"再変換(&V)", L""}) expected.push_back(entry);
  }
  expected.push_back(ToWide(kLoginStartLabel));
  for (const NoteMenuItem& item : kNoteMenuItems) expected.push_back(ToWide(item.label));
  EXPECT_EQ(shownMenu, expected);
}

}  // namespace
}  // namespace vokil
