// The earlier versions' dialog on the Win32 services, under Wine: once it shows, the keys go to
// the focused control the way the dialog's own loop hands a queued key on (IsDialogMessage
// first, so that Tab, Return, Escape and the access keys do what they do for the user), and
// what the dialog shows is read between them.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/window/version_list.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window_services.h"

namespace vokil {
namespace {

// A key as the system queues it: arrows, Tab, Return and Escape as WM_KEYDOWN, Alt with a letter
// as WM_SYSCHAR; the frame's close button as its system command.
struct Key {
  UINT message;
  WPARAM code;
};
constexpr Key kDown{WM_KEYDOWN, VK_DOWN};
constexpr Key kUp{WM_KEYDOWN, VK_UP};
constexpr Key kTab{WM_KEYDOWN, VK_TAB};
constexpr Key kReturn{WM_KEYDOWN, VK_RETURN};
constexpr Key kEscape{WM_KEYDOWN, VK_ESCAPE};
constexpr Key kAltR{WM_SYSCHAR, L'r'};
constexpr Key kAltT{WM_SYSCHAR, L't'};
constexpr Key kAltV{WM_SYSCHAR, L'v'};
constexpr Key kCloseButton{WM_SYSCOMMAND, SC_CLOSE};

// Runs what the dialog's loop runs for the messages waiting, the key's effects among them.
void HandWaiting(::HWND box) {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (!::IsDialogMessageW(box, &message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
}

void Press(::HWND box, Key key) {
  if (key.message == WM_SYSCOMMAND) {
    ::SendMessageW(box, WM_SYSCOMMAND, key.code, 0);
  } else {
    MSG message{};
    message.hwnd = ::GetFocus();
    message.message = key.message;
    message.wParam = key.code;
    // A repeat count of one; for WM_SYSCHAR, Alt held.
    message.lParam = key.message == WM_SYSCHAR ? (1 | (1 << 29)) : 1;
    if (!::IsDialogMessageW(box, &message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  HandWaiting(box);
}

std::wstring TextOf(::HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassOf(::HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

::HWND ListOf(::HWND box) { return ::FindWindowExW(box, nullptr, WC_LISTVIEWW, nullptr); }
::HWND TextBoxOf(::HWND box) { return ::FindWindowExW(box, nullptr, L"Edit", nullptr); }
::HWND ButtonOf(::HWND box, std::u16string_view label) {
  return ::FindWindowExW(box, nullptr, L"Button", ToWide(label).c_str());
}

// Which of the dialog's controls has the keyboard.
std::string FocusIn(::HWND box) {
  const ::HWND focus = ::GetFocus();
  if (focus == ListOf(box)) return "list";
  if (focus == TextBoxOf(box)) return "text";
  if (focus == ButtonOf(box, kRestoreVersionLabel)) return "restore";
  if (focus == ButtonOf(box, kCloseVersionsLabel)) return "close";
  return "elsewhere";
}

std::vector<std::wstring> Headings(::HWND list) {
  std::vector<std::wstring> headings;
  for (int column = 0;; ++column) {
    wchar_t text[64] = {};
    LVCOLUMNW spec{};
    spec.mask = LVCF_TEXT;
    spec.pszText = text;
    spec.cchTextMax = 64;
    if (!::SendMessageW(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&spec))) break;
    headings.emplace_back(text);
  }
  return headings;
}

std::vector<std::vector<std::wstring>> Cells(::HWND list, std::size_t columns) {
  std::vector<std::vector<std::wstring>> cells;
  const auto count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row) {
    std::vector<std::wstring>& line = cells.emplace_back();
    for (std::size_t column = 0; column < columns; ++column) {
      wchar_t text[128] = {};
      LVITEMW item{};
      item.iSubItem = static_cast<int>(column);
      item.pszText = text;
      item.cchTextMax = 128;
      ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
      line.emplace_back(text);
    }
  }
  return cells;
}

// What runs once the dialog shows, and whether the dialog was still open after it (then it was
// closed for the test to go on).
std::function<void(::HWND box)> whileShown;
bool shown = false;
bool leftOpen = false;

BOOL CALLBACK FindVersionsBox(::HWND window, LPARAM found) {
  if (ClassOf(window) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
  if (TextOf(window) != ToWide(kVersionsTitle)) return TRUE;
  *reinterpret_cast<::HWND*>(found) = window;
  return FALSE;
}

void CALLBACK WhenShown(::HWND, UINT, UINT_PTR timer, DWORD) {
  ::HWND box = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), FindVersionsBox, reinterpret_cast<LPARAM>(&box));
  if (!box) return;  // not shown yet: the next tick looks again
  ::KillTimer(nullptr, timer);
  shown = true;
  whileShown(box);
  if (::IsWindowVisible(box)) {
    leftOpen = true;
    ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
  }
}

std::u16string VersionText(std::size_t row) {
  return u"版 " + FromWide(std::to_wstring(row)) + u"\r\n二行目";
}

std::vector<VersionRow> Rows(std::size_t count) {
  std::vector<VersionRow> rows;
  for (std::size_t row = 0; row < count; ++row) {
    const std::u16string n = FromWide(std::to_wstring(row));
    rows.push_back({u"2027/01/0" + n + u" 14:52:07", u"自動", u"冒頭 " + n, n + u" 文字"});
  }
  return rows;
}

// One note for all the dialogs of a suite: under Wine without a window manager each window shown
// costs a wait for its unmapping.
class VersionDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    services_ = CreateWin32WindowServices(::GetModuleHandleW(nullptr), SW_SHOWNORMAL);
    ::ShowWindow(Note(), SW_SHOWNOACTIVATE);
  }
  static void TearDownTestSuite() { services_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(services_->SetText(u"付箋の今の本文"));
    shown = false;
    leftOpen = false;
  }

  static ::HWND Note() { return reinterpret_cast<::HWND>(services_->Handle()); }

  // Opens the dialog on `rows`, runs `act` in it, and answers what the dialog answered.
  std::optional<std::size_t> Choose(const std::vector<VersionRow>& rows,
                                    std::function<void(::HWND box)> act) {
    whileShown = std::move(act);
    asked_.clear();
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, WhenShown);
    const std::optional<std::size_t> answer =
        services_->ChooseVersion(rows, [this](std::size_t row) {
          asked_.push_back(row);
          return VersionText(row);
        });
    ::KillTimer(nullptr, timer);
    return answer;
  }

  static std::unique_ptr<WindowServices> services_;
  std::vector<std::size_t> asked_;  // the rows whose text the dialog asked for, in turn
};

std::unique_ptr<WindowServices> VersionDialog::services_;

struct KeysCase {
  const char* name;
  std::size_t rows;
  std::vector<Key> keys;
  std::vector<std::string> focusBetween;  // where the keyboard is after each key but the last
  std::optional<std::size_t> answer;
  std::vector<std::size_t> asked;
};

void PrintTo(const KeysCase& c, std::ostream* out) { *out << c.name; }

class VersionDialogKeys : public VersionDialog, public ::testing::WithParamInterface<KeysCase> {};

// The keys alone go through the dialog: the list first, the arrows in it, Tab on to the text and
// the buttons, the access keys; the text box shows the selected row's text, asked for only when
// the selection moved to it; Return or Alt+R restores, and Escape or the frame's close answers
// nothing. The note's own text stays as it was.
TEST_P(VersionDialogKeys, AnswerAsTheUsersKeysSay) {
  const KeysCase& c = GetParam();
  const std::vector<VersionRow> rows = Rows(c.rows);
  std::string focusAtStart;
  std::vector<std::string> focusBetween;
  std::wstring textBeforeLast;
  bool ownedByTheNote = false;
  const std::optional<std::size_t> answer = Choose(rows, [&](::HWND box) {
    ownedByTheNote = ::GetWindow(box, GW_OWNER) == Note();
    focusAtStart = FocusIn(box);
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      if (i + 1 == c.keys.size()) textBeforeLast = TextOf(TextBoxOf(box));
      Press(box, c.keys[i]);
      if (i + 1 < c.keys.size()) focusBetween.push_back(FocusIn(box));
    }
  });
  ASSERT_TRUE(shown) << "no dialog titled 以前の版 showed";
  EXPECT_TRUE(ownedByTheNote);
  EXPECT_FALSE(leftOpen) << "the last key did not close the dialog";
  EXPECT_EQ(focusAtStart, c.rows > 0 ? "list" : "close");
  EXPECT_EQ(focusBetween, c.focusBetween);
  EXPECT_EQ(answer, c.answer);
  EXPECT_EQ(asked_, c.asked);
  EXPECT_EQ(textBeforeLast, c.asked.empty() ? L"" : ToWide(VersionText(c.asked.back())));
  std::u16string note;
  services_->ReadText([&](std::u16string_view piece) { note += piece; });
  EXPECT_EQ(note, u"付箋の今の本文");
}

INSTANTIATE_TEST_SUITE_P(
    Win32, VersionDialogKeys,
    ::testing::Values(
        KeysCase{"DownThenReturnRestoresTheSecond",
                 3,
                 {kUp, kDown, kReturn},
                 {"list", "list"},
                 1,
                 {0, 1}},
        KeysCase{"AltRRestoresTheFirst", 3, {kAltR}, {}, 0, {0}},
        KeysCase{"EscapeAnswersNothing", 3, {kDown, kEscape}, {"list"}, std::nullopt, {0, 1}},
        KeysCase{"TheFramesCloseAnswersNothing", 3, {kCloseButton}, {}, std::nullopt, {0}},
        KeysCase{"TabGoesToTheTextThenTheButtons",
                 3,
                 {kDown, kTab, kTab, kTab, kReturn},
                 {"list", "text", "restore", "close"},
                 std::nullopt,
                 {0, 1}},
        KeysCase{"ReturnInTheTextRestores", 3, {kDown, kTab, kReturn}, {"list", "text"}, 1, {0, 1}},
        KeysCase{"AltTAndAltVMoveBetweenTextAndList",
                 3,
                 {kAltT, kAltV, kDown, kDown, kAltR},
                 {"text", "list", "list", "list"},
                 2,
                 {0, 1, 2}},
        KeysCase{"WithoutVersionsOnlyClosing", 0, {kAltR, kReturn}, {"close"}, std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The list's columns and rows as the window logic made them; without versions the list's place
// says so and restoring is not offered.
TEST_F(VersionDialog, ShowsTheRowsInTheColumnsOrSaysThereAreNone) {
  const std::vector<VersionRow> rows = Rows(2);
  std::vector<std::wstring> headings;
  std::vector<std::vector<std::wstring>> cells;
  bool restoreEnabled = false;
  (void)Choose(rows, [&](::HWND box) {
    headings = Headings(ListOf(box));
    cells = Cells(ListOf(box), headings.size());
    restoreEnabled = ::IsWindowEnabled(ButtonOf(box, kRestoreVersionLabel));
  });
  ASSERT_TRUE(shown);
  std::vector<std::wstring> expected;
  for (const std::u16string_view heading : kVersionColumns) expected.push_back(ToWide(heading));
  EXPECT_EQ(headings, expected);
  std::vector<std::vector<std::wstring>> expectedCells;
  for (const VersionRow& row : rows) {
    expectedCells.push_back(
        {ToWide(row.when), ToWide(row.kind), ToWide(row.firstWords), ToWide(row.length)});
  }
  EXPECT_EQ(cells, expectedCells);
  EXPECT_TRUE(restoreEnabled);

  bool saysNone = false;
  (void)Choose({}, [&](::HWND box) {
    const ::HWND none = ::FindWindowExW(box, nullptr, L"Static", ToWide(kNoVersionsText).c_str());
    saysNone = none && ::IsWindowVisible(none) && !::IsWindowVisible(ListOf(box));
    restoreEnabled = ::IsWindowEnabled(ButtonOf(box, kRestoreVersionLabel));
  });
  ASSERT_TRUE(shown);
  EXPECT_TRUE(saysNone);
  EXPECT_FALSE(restoreEnabled);
}

RECT PlacedIn(::HWND box, ::HWND control) {
  RECT placed{};
  ::GetWindowRect(control, &placed);
  ::MapWindowPoints(nullptr, box, reinterpret_cast<::POINT*>(&placed), 2);
  return placed;
}

// Made larger, the list and the text grow with it and the buttons keep to the corner; made as
// small as it goes, everything still lies inside it.
TEST_F(VersionDialog, TheControlsFollowTheFramesSize) {
  struct Placement {
    RECT list, text, restore;
  };
  Placement before{};
  Placement after{};
  bool allInside = true;
  (void)Choose(Rows(3), [&](::HWND box) {
    const auto place = [box] {
      return Placement{PlacedIn(box, ListOf(box)), PlacedIn(box, TextBoxOf(box)),
                       PlacedIn(box, ButtonOf(box, kRestoreVersionLabel))};
    };
    before = place();
    RECT frame{};
    ::GetWindowRect(box, &frame);
    ::SetWindowPos(box, nullptr, 0, 0, frame.right - frame.left + 200,
                   frame.bottom - frame.top + 100, SWP_NOMOVE | SWP_NOZORDER);
    after = place();
    ::SetWindowPos(box, nullptr, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{};
    ::GetClientRect(box, &client);
    for (const ::HWND control : {ListOf(box), TextBoxOf(box), ButtonOf(box, kRestoreVersionLabel),
                                 ButtonOf(box, kCloseVersionsLabel)}) {
      const RECT placed = PlacedIn(box, control);
      allInside = allInside && placed.left >= 0 && placed.top >= 0 &&
                  placed.right <= client.right && placed.bottom <= client.bottom &&
                  placed.right > placed.left && placed.bottom > placed.top;
    }
  });
  ASSERT_TRUE(shown);
  const auto width = [](const RECT& r) { return r.right - r.left; };
  const auto height = [](const RECT& r) { return r.bottom - r.top; };
  EXPECT_EQ(width(after.list), width(before.list) + 200);
  EXPECT_EQ(width(after.text), width(before.text) + 200);
  EXPECT_EQ(height(after.list) + height(after.text),
            height(before.list) + height(before.text) + 100);
  EXPECT_EQ(after.restore.left, before.restore.left + 200);
  EXPECT_EQ(after.restore.top, before.restore.top + 100);
  EXPECT_TRUE(allInside) << "a control lies outside the smallest dialog";
}

}  // namespace
}  // namespace vokil
