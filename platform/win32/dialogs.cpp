#include "platform/win32/dialogs.h"

#include <commctrl.h>

#include <iterator>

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

void ShowAboutDialog(::HWND owner, const std::u16string& text) {
  const std::wstring words = ToWide(text);
  const std::wstring title = ToWide(kAboutTitle);
  MSGBOXPARAMSW box{};
  box.cbSize = sizeof box;
  box.hwndOwner = owner;
  box.hInstance = ::GetModuleHandleW(nullptr);
  box.lpszText = words.c_str();
  box.lpszCaption = title.c_str();
  box.dwStyle = MB_OK | MB_USERICON;
  box.lpszIcon = MAKEINTRESOURCEW(VOKIL_ICON);
  ::MessageBoxIndirectW(&box);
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
