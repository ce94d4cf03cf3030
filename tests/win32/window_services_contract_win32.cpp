// The window services' contract on the Win32 services, under Wine: the user's input comes as
// the messages Windows sends the note's EDIT control (WM_CHAR a UTF-16 unit at a time, WM_PASTE
// after the clipboard was filled).
#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/window/text_edits.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window_services.h"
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

}  // namespace
}  // namespace vokil
