#include "platform/win32/dialogs.h"

#include <commctrl.h>

#include <optional>

#include "platform/win32/win32_text.h"

namespace vokil {
namespace {

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Task dialogs come with version 6 of the common controls, which the program's manifest asks
// for; looked up at run time so that the program still starts where only an older one loads.
TaskDialogIndirectFunction TaskDialogIndirectIfAvailable() {
  HMODULE controls = ::GetModuleHandleW(L"comctl32.dll");
  if (!controls) return nullptr;
  return reinterpret_cast<TaskDialogIndirectFunction>(
      reinterpret_cast<void (*)()>(::GetProcAddress(controls, "TaskDialogIndirect")));
}

constexpr int kFirstButton = 100;
constexpr int kSecondButton = 101;

// Asks `message` with two buttons of the note's own; returns the button's id, the first (which
// is the default) for Escape or a closed dialog, and nothing without task dialogs.
std::optional<int> AskWithButtons(::HWND owner, const std::wstring& caption,
                                  const std::wstring& message, const wchar_t* first,
                                  const wchar_t* second) {
  const TaskDialogIndirectFunction taskDialog = TaskDialogIndirectIfAvailable();
  if (!taskDialog) return std::nullopt;
  const TASKDIALOG_BUTTON buttons[] = {{kFirstButton, first}, {kSecondButton, second}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = caption.c_str();
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszContent = message.c_str();
  config.cButtons = static_cast<UINT>(std::size(buttons));
  config.pButtons = buttons;
  config.nDefaultButton = kFirstButton;
  int chosen = 0;
  if (FAILED(taskDialog(&config, &chosen, nullptr, nullptr))) return std::nullopt;
  return chosen == kSecondButton ? kSecondButton : kFirstButton;
}

// With standard buttons only: OK does the second choice and Cancel, the default, the first.
bool AskOkCancel(::HWND owner, const std::wstring& caption, const std::wstring& message,
                 const std::u16string& howToAnswer) {
  const std::wstring text = message + L"\n\n" + ToWide(howToAnswer);
  return ::MessageBoxW(owner, text.c_str(), caption.c_str(),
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

ReadFailureChoice AskReadFailureDialog(::HWND owner, const std::u16string& caption,
                                       const std::u16string& message) {
  const std::wstring title = ToWide(caption);
  const std::wstring text = ToWide(message);
  if (const std::optional<int> chosen =
          AskWithButtons(owner, title, text, L"終了", L"ファイルを移して新しく始める")) {
    return *chosen == kSecondButton ? ReadFailureChoice::StartAfresh : ReadFailureChoice::Quit;
  }
  return AskOkCancel(owner, title, text,
                     u"「OK」を押すとファイルを移して新しく始め、「キャンセル」を押すと終了します。")
             ? ReadFailureChoice::StartAfresh
             : ReadFailureChoice::Quit;
}

SaveFailureChoice AskSaveFailureDialog(::HWND owner, const std::u16string& caption,
                                       const std::u16string& message) {
  const std::wstring title = ToWide(caption);
  const std::wstring text = ToWide(message);
  if (const std::optional<int> chosen =
          AskWithButtons(owner, title, text, L"開いたままにする", L"保存せずに終了")) {
    return *chosen == kSecondButton ? SaveFailureChoice::QuitWithoutSaving
                                    : SaveFailureChoice::KeepOpen;
  }
  return AskOkCancel(owner, title, text,
                     u"「OK」を押すと保存せずに終了し、「キャンセル」を押すと付箋を開いたままにします。")
             ? SaveFailureChoice::QuitWithoutSaving
             : SaveFailureChoice::KeepOpen;
}

}  // namespace vokil
