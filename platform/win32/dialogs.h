// The note's dialogs on Windows, titled with the caption: message boxes for reports, and task
// dialogs with the note's own buttons for its two questions (message boxes with a sentence on
// what each standard button does where task dialogs are not available).
#pragma once

#include "platform/win32/win32_handles.h"

#include <string>

#include "core/window/window_services.h"

namespace vokil {

// Shows `message` with the error icon and an OK button, and waits until it is dismissed.
// `owner` may be null.
void ShowFailureDialog(::HWND owner, const std::u16string& caption, const std::u16string& message);
// The same with the information icon.
void ShowInformationDialog(::HWND owner, const std::u16string& caption,
                           const std::u16string& message);
// The version box: titled kAboutTitle, with the program's own icon and `text` in the lines it
// has (a message box breaks a line only where it would not fit, and AboutText's lines fit).
void ShowAboutDialog(::HWND owner, const std::u16string& text);
// Asks after a failed read; 「終了」 is the default, and what Escape or closing the dialog gives.
ReadFailureChoice AskReadFailureDialog(::HWND owner, const std::u16string& caption,
                                       const std::u16string& message);
// Asks after a failed save; 「開いたままにする」 is the default, and what Escape or closing gives.
SaveFailureChoice AskSaveFailureDialog(::HWND owner, const std::u16string& caption,
                                       const std::u16string& message);

}  // namespace vokil
