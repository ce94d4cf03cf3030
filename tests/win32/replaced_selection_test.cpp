// The word the window logic gets before the user's own edit takes out the selection, on the
// Win32 services under Wine: each edit comes as the messages Windows sends the note's EDIT
// control for it (a key's WM_KEYDOWN and the character TranslateMessage makes of it, the
// context menu's commands, an input method's commit), with Ctrl or Shift held in this thread's
// keyboard state.
#include <windows.h>

#include <imm.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/window/text_edits.h"
#include "platform/win32/win32_window_services.h"
#include "tests/win32/clipboard_support.h"

namespace vokil {
namespace {

::HWND EditOf(const WindowServices& services) {
  return ::FindWindowExW(reinterpret_cast<::HWND>(services.Handle()), nullptr, L"Edit", nullptr);
}

std::pair<DWORD, DWORD> SelectionOf(::HWND edit) {
  DWORD start = 0, end = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {start, end};
}

std::u16string TextOf(const WindowServices& services) {
  std::u16string text;
  services.ReadText([&](std::u16string_view piece) { text += piece; });
  return text;
}

// Keys held down in this thread's keyboard state for as long as it lives.
class Holding final {
 public:
  explicit Holding(std::initializer_list<BYTE> keys) {
    ::GetKeyboardState(before_);
    BYTE held[256];
    std::copy(std::begin(before_), std::end(before_), held);
    for (const BYTE key : keys) held[key] |= 0x80;
    ::SetKeyboardState(held);
  }
  Holding(const Holding&) = delete;
  Holding& operator=(const Holding&) = delete;
  ~Holding() { ::SetKeyboardState(before_); }

 private:
  BYTE before_[256] = {};
};

// What the message loop does with the messages the edit left waiting: the characters that
// DefWindowProc makes of an input method's WM_IME_CHAR come so.
void HandWaiting() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// A key as Windows delivers it to the focused control: its WM_KEYDOWN, then the character that
// TranslateMessage makes of it, if any.
void Key(::HWND edit, WPARAM key, wchar_t character = 0) {
  ::SendMessageW(edit, WM_KEYDOWN, key, 1);
  if (character) ::SendMessageW(edit, WM_CHAR, character, 1);
}

// The context menu opened from the keyboard, and its entry picked by its access key from the
// queue, as the user's key would.
void MenuEntry(::HWND edit, wchar_t accessKey) {
  ::PostMessageW(edit, WM_CHAR, accessKey, 1);
  ::SendMessageW(edit, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit), -1);
}

struct Heard {
  std::uint64_t selected;
  std::uint64_t total;
  std::pair<DWORD, DWORD> selection;  // the control's, when the word came
  std::u16string text;                // the same

  bool operator==(const Heard&) const = default;
};

void PrintTo(const Heard& heard, std::ostream* out) {
  *out << heard.selected << " of " << heard.total << " units, the control's selection "
       << heard.selection.first << "-" << heard.selection.second << " in "
       << ::testing::PrintToString(heard.text);
}

// The window logic of these tests: runs the user's edit at Load, hears the word, and quits.
class HearsReplacements final : public WindowEvents {
 public:
  HearsReplacements(WindowServices& services, std::function<void()> edit)
      : services_(services), edit_(std::move(edit)) {}
  std::vector<Heard> heard;

  void Load() override {
    edit_();
    services_.Quit(0);
  }
  void SelectionAboutToBeReplaced(std::uint64_t selected, std::uint64_t total) override {
    heard.push_back({selected, total, SelectionOf(EditOf(services_)), TextOf(services_)});
  }
  void Resize() override {}
  CloseAnswer Unload() override { return CloseAnswer::Close; }
  void Timer() override {}
  void Settled() override {}
  void EndSession() override {}
  void Abandoned() override {}
  void NoteFileChanged() override {}
  void Recheck() override {}
  void MenuChosen(NoteMenuEntry) override {}

 private:
  WindowServices& services_;
  std::function<void()> edit_;
};

constexpr std::u16string_view kNote = u"一行目\r\n二行目の文";  // 10 units, CR LF as two
constexpr std::pair<DWORD, DWORD> kSelected{2, 7};              // "目\r\n二行"
constexpr std::u16string_view kCutOut = u"一行目の文";
constexpr std::u16string_view kPasted = u"一行貼目の文";  // the clipboard holds 貼

struct EditCase {
  const char* name;
  std::function<void(WindowServices& services, ::HWND edit)> edit;
  bool replaces;  // the edit takes out a selection: the word comes once
  // The text after it (kept, then what replaced the selection, then kept); empty for a time
  // stamp, which only changes it.
  std::u16string_view after = {};
  std::pair<DWORD, DWORD> selection = kSelected;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class ReplacedSelection : public ::testing::TestWithParam<EditCase> {};

// Each of the user's edits over a selection tells the window logic once, while the control
// still holds the selection and the text before the edit; an edit with nothing selected, a key
// that edits nothing and the program's own changes of the text say nothing.
TEST_P(ReplacedSelection, TheWordComesOnceBeforeTheUsersEditOfASelection) {
  const EditCase& c = GetParam();
  const std::unique_ptr<WindowServices> services =
      CreateWin32WindowServices(::GetModuleHandleW(nullptr), SW_SHOWNORMAL);
  const ::HWND edit = EditOf(*services);
  std::u16string after;
  HearsReplacements logic(*services, [&] {
    ASSERT_TRUE(services->SetText(std::u16string(kNote)));
    ::SendMessageW(edit, EM_SETSEL, c.selection.first, c.selection.second);
    ASSERT_TRUE(FillClipboard(edit, u"貼"));
    ::SetFocus(edit);
    c.edit(*services, edit);
    HandWaiting();
    after = TextOf(*services);
  });
  ASSERT_EQ(services->Run(logic), 0);
  if (!c.replaces) {
    EXPECT_EQ(logic.heard, std::vector<Heard>{});
    return;
  }
  EXPECT_NE(after, kNote) << "the edit changed nothing";
  if (!c.after.empty()) {
    EXPECT_EQ(after, c.after);
  }
  EXPECT_EQ(logic.heard, (std::vector<Heard>{{5, 10, kSelected, std::u16string(kNote)}}));
}

INSTANTIATE_TEST_SUITE_P(
    Win32, ReplacedSelection,
    ::testing::Values(
        EditCase{"TypingACharacter", [](WindowServices&, ::HWND e) { Key(e, 'X', L'x'); },
                 true, u"一行x目の文"},
        EditCase{"TypingReturn", [](WindowServices&, ::HWND e) { Key(e, VK_RETURN, L'\r'); },
                 true, u"一行\r\n目の文"},
        EditCase{"TypingASurrogatePair",
                 [](WindowServices&, ::HWND e) {
                   ::SendMessageW(e, WM_CHAR, 0xD83D, 1);
                   ::SendMessageW(e, WM_CHAR, 0xDE00, 1);
                 },
                 true, u"一行\U0001F600目の文"},
        EditCase{"Backspace", [](WindowServices&, ::HWND e) { Key(e, VK_BACK, L'\b'); }, true,
                 kCutOut},
        EditCase{"Delete", [](WindowServices&, ::HWND e) { Key(e, VK_DELETE); }, true, kCutOut},
        EditCase{"ShiftDeleteCuts",
                 [](WindowServices&, ::HWND e) {
                   const Holding shift{VK_SHIFT, VK_LSHIFT};
                   Key(e, VK_DELETE);
                 },
                 true, kCutOut},
        EditCase{"CtrlX",
                 [](WindowServices&, ::HWND e) {
                   const Holding control{VK_CONTROL, VK_LCONTROL};
                   Key(e, 'X', 0x18);
                 },
                 true, kCutOut},
        EditCase{"CtrlV",
                 [](WindowServices&, ::HWND e) {
                   const Holding control{VK_CONTROL, VK_LCONTROL};
                   Key(e, 'V', 0x16);
                 },
                 true, kPasted},
        EditCase{"ShiftInsertPastes",
                 [](WindowServices&, ::HWND e) {
                   const Holding shift{VK_SHIFT, VK_LSHIFT};
                   Key(e, VK_INSERT);
                 },
                 true, kPasted},
        EditCase{"F5TypesTheTime", [](WindowServices&, ::HWND e) { Key(e, VK_F5); }, true},
        EditCase{"WmCut", [](WindowServices&, ::HWND e) { ::SendMessageW(e, WM_CUT, 0, 0); },
                 true, kCutOut},
        EditCase{"WmPaste",
                 [](WindowServices&, ::HWND e) { ::SendMessageW(e, WM_PASTE, 0, 0); }, true,
                 kPasted},
        EditCase{"WmClear",
                 [](WindowServices&, ::HWND e) { ::SendMessageW(e, WM_CLEAR, 0, 0); }, true,
                 kCutOut},
        EditCase{"MenuCut", [](WindowServices&, ::HWND e) { MenuEntry(e, L't'); }, true, kCutOut},
        EditCase{"MenuPaste", [](WindowServices&, ::HWND e) { MenuEntry(e, L'p'); }, true, kPasted},
        EditCase{"MenuDelete", [](WindowServices&, ::HWND e) { MenuEntry(e, L'd'); }, true,
                 kCutOut},
        // The result as the composition's message, then as the characters that DefWindowProc
        // makes of it, whichever of them the control takes.
        EditCase{"InputMethodCommit",
                 [](WindowServices&, ::HWND e) {
                   ::SendMessageW(e, WM_KEYDOWN, VK_PROCESSKEY, 1);
                   ::SendMessageW(e, WM_IME_STARTCOMPOSITION, 0, 0);
                   ::SendMessageW(e, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
                   ::SendMessageW(e, WM_IME_CHAR, L'漢', 1);
                   ::SendMessageW(e, WM_IME_CHAR, L'字', 1);
                   ::SendMessageW(e, WM_IME_ENDCOMPOSITION, 0, 0);
                 },
                 true, u"一行漢字目の文"},
        EditCase{"TypingWithNothingSelected",
                 [](WindowServices&, ::HWND e) { Key(e, 'X', L'x'); }, false, {}, {4, 4}},
        EditCase{"CtrlCCopies",
                 [](WindowServices&, ::HWND e) {
                   const Holding control{VK_CONTROL, VK_LCONTROL};
                   Key(e, 'C', 0x03);
                 },
                 false},
        EditCase{"AnArrowKey", [](WindowServices&, ::HWND e) { Key(e, VK_LEFT); }, false},
        EditCase{"TheProgramsText",
                 [](WindowServices& s, ::HWND) { ASSERT_TRUE(s.SetText(u"新しい本文")); }, false},
        EditCase{"TheProgramsEdits",
                 [](WindowServices& s, ::HWND) {
                   const auto edits = TextEditsBetween(kNote, u"一行目\r\n三行目の文");
                   ASSERT_TRUE(edits);
                   ASSERT_TRUE(s.ApplyTextEdits(*edits));
                 },
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vokil
