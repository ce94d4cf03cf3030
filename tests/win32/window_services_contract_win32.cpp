// The window services' contract on the Win32 services, under Wine: the user's input comes as
// the messages Windows sends the note's EDIT control (WM_CHAR a UTF-16 unit at a time, WM_PASTE
// after the clipboard was filled).
#include <windows.h>

#include <imm.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/window/text_edits.h"

#include "core/window/accessible_names.h"
#include "core/window/login_start.h"
#include "core/window/text_format.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window_services.h"
#include "tests/win32/clipboard_support.h"
#include "tests/core/window/font_wheel_cases.h"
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
  // The control holds line breaks as CR LF: its positions are the note's.
  desktop.select = [services](std::size_t anchor, std::size_t caret) {
    ::SendMessageW(EditOf(*services), EM_SETSEL, anchor, static_cast<LPARAM>(caret));
  };
  desktop.selection = [services] {
    DWORD start = 0, end = 0;
    ::SendMessageW(EditOf(*services), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    return std::pair<std::size_t, std::size_t>{start, end};
  };
  // Ctrl+Z types the control character that the control takes for its undo.
  desktop.undo = [services] { ::SendMessageW(EditOf(*services), WM_CHAR, 0x1A, 1); };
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

// The moves of the note's window and of its text area that this thread's windows are asked to
// make (WM_WINDOWPOSCHANGING), counted while it lives.
class MoveCount final {
 public:
  MoveCount()
      : hook_(::SetWindowsHookExW(WH_CALLWNDPROC, Count, nullptr, ::GetCurrentThreadId())) {
    moves_ = 0;
  }
  MoveCount(const MoveCount&) = delete;
  MoveCount& operator=(const MoveCount&) = delete;
  ~MoveCount() { ::UnhookWindowsHookEx(hook_); }
  [[nodiscard]] bool Hooked() const { return hook_ != nullptr; }
  [[nodiscard]] int Moves() const { return moves_; }

 private:
  static LRESULT CALLBACK Count(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_WINDOWPOSCHANGING) ++moves_;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static inline int moves_ = 0;
  HHOOK hook_;
};

// Each move is a round of the window system's messages (under Wine a millisecond or more of the
// start, where the note sets its frame a side at a time): one to where the window or the text
// area already is, is not made; one anywhere else is.
TEST(Win32Frame, AMoveToWhereAWindowAlreadyIsIsNotMade) {
  const std::unique_ptr<WindowServices> services =
      CreateWin32WindowServices(::GetModuleHandleW(nullptr), SW_SHOWNORMAL);
  services->SetClientGeometry(2295, 1755, 6780, 4125);
  services->SetTextWidth(449);
  services->SetTextHeight(273);
  struct Case {
    const char* name;
    void (*move)(WindowServices&);
    bool moves;
  };
  const Case cases[] = {
      {"the same frame", [](WindowServices& s) { s.SetClientGeometry(2295, 1755, 6780, 4125); },
       false},
      {"each side as it is",
       [](WindowServices& s) {
         s.SetWidth(s.Width());
         s.SetLeft(s.Left());
         s.SetHeight(s.Height());
         s.SetTop(s.Top());
       },
       false},
      {"the text area's size", [](WindowServices& s) { s.SetTextWidth(449); }, false},
      {"another width", [](WindowServices& s) { s.SetWidth(s.Width() + 150); }, true},
      {"another left", [](WindowServices& s) { s.SetLeft(s.Left() + 150); }, true},
      {"another text width", [](WindowServices& s) { s.SetTextWidth(300); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MoveCount count;
    ASSERT_TRUE(count.Hooked());
    c.move(*services);
    EXPECT_EQ(count.Moves() > 0, c.moves) << count.Moves() << " moves";
  }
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

class Win32WheelTest : public ::testing::TestWithParam<WheelCase> {};

// The wheel as Windows reports it to the focused EDIT control: a plain scroll between two Ctrl
// turns of a fine-grained wheel forgets what the first left over.
TEST_P(Win32WheelTest, StepsForWholeNotchesSinceTheLastPlainScroll) {
  const std::unique_ptr<WindowServices> services =
      CreateWin32WindowServices(::GetModuleHandleW(nullptr), SW_SHOWNORMAL);
  services->SetFontSize(12);
  const ::HWND edit = EditOf(*services);
  for (const WheelTurn& turn : GetParam().turns) {
    const auto delta = static_cast<WORD>(static_cast<short>(turn.eighths));
    ::SendMessageW(edit, WM_MOUSEWHEEL, MAKEWPARAM(turn.ctrl ? MK_CONTROL : 0, delta),
                   MAKELPARAM(10, 10));
  }
  EXPECT_EQ(services->FontSize(), SizeAfterSteps(12, GetParam().steps));
}

INSTANTIATE_TEST_SUITE_P(Turns, Win32WheelTest, ::testing::ValuesIn(WheelCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The view stays on the lines it showed while lines go in above them, also with the caret out of
// sight.
TEST(Win32TextArea, TheViewStaysOnItsLinesThroughEdits) {
  const std::unique_ptr<WindowServices> services =
      CreateWin32WindowServices(::GetModuleHandleW(nullptr), SW_SHOWNORMAL);
  ::ShowWindow(NoteWindow(*services), SW_SHOWNOACTIVATE);
  services->SetTextWidth(400);
  services->SetTextHeight(300);
  std::u16string note;
  for (int line = 0; line < 400; ++line) {
    if (line > 0) note += u"\r\n";
    note += u"line " + FromWide(std::to_wstring(line));
  }
  ASSERT_TRUE(services->SetText(note));
  const ::HWND edit = EditOf(*services);
  ::SendMessageW(edit, EM_SETSEL, 0, 0);
  ::SendMessageW(edit, EM_LINESCROLL, 0, 300);
  const auto topLine = [edit] {
    wchar_t text[64] = {};
    text[0] = 63;  // EM_GETLINE's room, in its first unit
    const LRESULT line = ::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    const LRESULT length =
        ::SendMessageW(edit, EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text));
    return FromWide(std::wstring_view(text, static_cast<std::size_t>(length)));
  };
  ASSERT_EQ(topLine(), u"line 300");
  std::u16string merged = note;
  for (int line = 0; line < 50; ++line) merged.insert(0, u"new\r\n");
  merged += u"\r\nlast";
  const auto edits = TextEditsBetween(note, merged);
  ASSERT_TRUE(edits);
  ASSERT_TRUE(services->ApplyTextEdits(*edits));
  EXPECT_EQ(topLine(), u"line 300");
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

// The alerts that screen readers hear, as a WinEvent hook of this process receives them.
std::vector<std::wstring> alerts;

void CALLBACK HearAlert(HWINEVENTHOOK, DWORD event, ::HWND window, LONG object, LONG child, DWORD,
                        DWORD) {
  if (event != EVENT_SYSTEM_ALERT || object != OBJID_CLIENT || child != CHILDID_SELF) return;
  wchar_t text[1024] = {};
  ::GetWindowTextW(window, text, 1024);
  alerts.emplace_back(text);
}

// A screen reader names the text area by the static text just before it, reads the window by
// its title, and is told of each notice as an alert carrying its words.
TEST(Win32TextArea, AScreenReaderHearsTheNamesAndEachNotice) {
  const std::unique_ptr<WindowServices> services =
      CreateWin32WindowServices(::GetModuleHandleW(nullptr), SW_SHOWNORMAL);
  services->SetCaption(u"簡易付箋紙システム 「ヴォキル」");
  ::ShowWindow(NoteWindow(*services), SW_SHOWNOACTIVATE);
  const ::HWND label = ::GetWindow(EditOf(*services), GW_HWNDPREV);
  ASSERT_NE(label, nullptr);
  wchar_t className[32] = {};
  ::GetClassNameW(label, className, 32);
  EXPECT_EQ(std::wstring(className), L"Static");
  wchar_t name[64] = {};
  ::GetWindowTextW(label, name, 64);
  EXPECT_EQ(std::wstring(name), ToWide(kTextAreaName));
  EXPECT_EQ(TitleOf(*services), u"簡易付箋紙システム 「ヴォキル」");

  alerts.clear();
  const HWINEVENTHOOK hook =
      ::SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr, HearAlert,
                        ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  // Out-of-context events come through this thread's messages: each is heard before the next
  // notice changes the window's text.
  const auto hear = [](std::size_t count) {
    for (int turn = 0; turn < 200 && alerts.size() < count; ++turn) {
      MSG message;
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
      if (alerts.size() < count) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  };
  services->ShowNotice(u"一つ目のお知らせ");
  hear(1);
  services->ShowNotice(u"二つ目のお知らせ");
  hear(2);
  ::UnhookWinEvent(hook);
  EXPECT_EQ(alerts, (std::vector<std::wstring>{L"一つ目のお知らせ", L"二つ目のお知らせ"}));
}

// What the version box showed, read while it was open.
struct ShownAbout {
  std::wstring title;
  bool hasIcon = false;
  bool textFound = false;
  bool textInside = false;  // the text's control lies whole inside the box's client area
  std::vector<std::wstring> linesTooWide;  // lines of the text wider than its control
};
ShownAbout shownAbout;
std::wstring aboutText;

BOOL CALLBACK ReadAboutChild(::HWND child, LPARAM) {
  wchar_t className[32] = {};
  ::GetClassNameW(child, className, 32);
  if (std::wstring(className) != L"Static") return TRUE;
  if ((::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    shownAbout.hasIcon = ::SendMessageW(child, STM_GETICON, 0, 0) != 0;
    return TRUE;
  }
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(child)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(child, text.data(), int(text.size()))));
  if (text != aboutText) return TRUE;
  shownAbout.textFound = true;
  RECT area{};
  ::GetClientRect(child, &area);
  RECT placed = area;
  const ::HWND box = ::GetParent(child);
  ::MapWindowPoints(child, box, reinterpret_cast<::POINT*>(&placed), 2);
  RECT client{};
  ::GetClientRect(box, &client);
  shownAbout.textInside = placed.left >= client.left && placed.top >= client.top &&
                          placed.right <= client.right && placed.bottom <= client.bottom;
  const HDC dc = ::GetDC(child);
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(child, WM_GETFONT, 0, 0));
  const HGDIOBJ old = ::SelectObject(dc, font);
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(L'\n', start), text.size());
    const std::wstring line = text.substr(start, end - start);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, line.c_str(), int(line.size()), &size);
    if (size.cx > area.right - area.left) shownAbout.linesTooWide.push_back(line);
    start = end + 1;
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(child, dc);
  return TRUE;
}

BOOL CALLBACK FindAboutBox(::HWND window, LPARAM found) {
  wchar_t className[32] = {};
  ::GetClassNameW(window, className, 32);
  if (std::wstring(className) != L"#32770") return TRUE;
  *reinterpret_cast<::HWND*>(found) = window;
  return FALSE;
}

void CALLBACK ReadAboutBox(::HWND, UINT, UINT_PTR timer, DWORD) {
  ::HWND box = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), FindAboutBox, reinterpret_cast<LPARAM>(&box));
  if (!box) return;  // not shown yet: the next tick looks again
  ::KillTimer(nullptr, timer);
  wchar_t title[128] = {};
  ::GetWindowTextW(box, title, 128);
  shownAbout.title = title;
  ::EnumChildWindows(box, ReadAboutChild, 0);
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// The version box: titled, with the program's icon, and no line of the text broken by the box.
TEST(Win32Dialogs, TheVersionBoxIsTitledWithTheIconAndBreaksNoLine) {
  const std::unique_ptr<WindowServices> services =
      CreateWin32WindowServices(::GetModuleHandleW(nullptr), SW_SHOWNORMAL);
  const std::u16string text =
      AboutText(u"0.1.0", std::filesystem::path(L"C:\\Users\\user\\vokil\\vokil.dat"));
  aboutText = ToWide(text);
  shownAbout = {};
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, ReadAboutBox);
  services->ShowAbout(text);
  ::KillTimer(nullptr, timer);
  EXPECT_EQ(shownAbout.title, ToWide(kAboutTitle));
  EXPECT_TRUE(shownAbout.hasIcon);
  EXPECT_TRUE(shownAbout.textFound);
  EXPECT_TRUE(shownAbout.textInside);
  for (const std::wstring& line : shownAbout.linesTooWide) {
    ADD_FAILURE() << "a line the box breaks again: " << ToUtf8(FromWide(line));
  }
}

}  // namespace
}  // namespace vokil
