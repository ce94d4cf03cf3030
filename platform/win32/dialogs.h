// The note's dialogs on Windows, titled with the caption: message boxes for reports, and task
// dialogs with the note's own buttons for its two questions (message boxes with a sentence on
// what each standard button does where task dialogs are not available).
#pragma once

#include "platform/win32/win32_handles.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/window/version_list.h"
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
// The earlier versions (version_dialog.cpp): `rows` in a list, the selected row's text as
// `textOf` gives it beside them, asked only as the selection moves to a row. Answers the row
// the user restores, or nothing when the dialog is closed otherwise. `owner` may be null.
std::optional<std::size_t> ChooseVersionDialog(
    ::HWND owner, const std::vector<VersionRow>& rows,
    const std::function<std::u16string(std::size_t row)>& textOf);

namespace internal {

// An empty dialog template: a titled frame with a system menu, in the shell's dialog font, with
// `style` added (DS_MODALFRAME, WS_THICKFRAME), which the dialog's procedure fills.
std::vector<WORD> DialogTemplate(std::wstring_view title, DWORD style);
// Sizes `box` to a client area of `width` by `height` pixels and centres it on its owner, or on
// the work area where it has none.
void PlaceAroundOwner(::HWND box, int width, int height);

}  // namespace internal

}  // namespace vokil
