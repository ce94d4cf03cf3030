// The note's earlier versions on Windows: a resizable dialog made in memory, with the versions in
// a list view (one row each, in report mode) over a read-only text box that shows the selected
// version, and the two buttons under them. The selected version's text is asked for only when
// the selection moves to it: a version may be megabytes, and most are never looked at.
#include "platform/win32/dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/resources.h"
#include "platform/win32/win32_text.h"

namespace vokil {
namespace {

// The controls, in their tab order; the close button is IDCANCEL, which Escape and the frame's
// close answer.
enum ControlId : int {
  kListLabelId = 100,
  kListId,
  kNoneId,  // says there is no earlier version, in the list's place
  kTextLabelId,
  kTextId,
  kRestoreId,
};

// The columns' order, that of VersionRow's fields.
enum Column : int { kWhen, kKind, kFirstWords, kLength };

struct VersionsDialog {
  VersionsDialog(const std::vector<VersionRow>& rows,
                 const std::function<std::u16string(std::size_t row)>& textOf)
      : rows(rows), textOf(textOf) {}

  const std::vector<VersionRow>& rows;
  const std::function<std::u16string(std::size_t row)>& textOf;
  std::optional<std::size_t> shown;   // the row whose text the text box holds
  std::optional<std::size_t> answer;  // the row the user restored
  // The layout's measures in pixels, from dialog units of the dialog's font.
  int margin = 0;
  int gap = 0;       // between two buttons
  int labelGap = 0;  // between a label and its control
  int labelHeight = 0;
  int buttonHeight = 0;
  int restoreWidth = 0;
  int closeWidth = 0;
  SIZE smallest{};  // the frame's smallest size
};

VersionsDialog* DialogOf(::HWND box) {
  return reinterpret_cast<VersionsDialog*>(::GetWindowLongPtrW(box, DWLP_USER));
}

::HWND AddControl(::HWND box, DWORD exStyle, const wchar_t* windowClass, std::u16string_view text,
                  DWORD style, int id) {
  const std::wstring label = ToWide(text);
  const ::HWND control = ::CreateWindowExW(
      exStyle, windowClass, label.c_str(), WS_CHILD | style, 0, 0, 0, 0, box,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(control, WM_SETFONT, ::SendMessageW(box, WM_GETFONT, 0, 0), FALSE);
  return control;
}

// How wide `text` is in the dialog's font, its access key's marker not counted.
int TextWidth(::HWND box, std::u16string_view text) {
  const std::wstring wide = ToWide(text);
  RECT measured{};
  if (const HDC dc = ::GetDC(box)) {
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(box, WM_GETFONT, 0, 0)));
    ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &measured,
                DT_CALCRECT | DT_SINGLELINE);
    ::SelectObject(dc, old);
    ::ReleaseDC(box, dc);
  }
  return measured.right - measured.left;
}

// Dialog units of the dialog's font as pixels: {x, y} for each pair.
POINT Units(::HWND box, int x, int y) {
  RECT units{x, y, 0, 0};
  ::MapDialogRect(box, &units);
  return {units.left, units.top};
}

void Measure(::HWND box, VersionsDialog& dialog) {
  const POINT margins = Units(box, 7, 8);
  dialog.margin = margins.x;
  dialog.labelHeight = margins.y;
  const POINT gaps = Units(box, 4, 2);
  dialog.gap = gaps.x;
  dialog.labelGap = gaps.y;
  const POINT button = Units(box, 50, 14);
  dialog.buttonHeight = button.y;
  const int padding = Units(box, 6, 0).x;
  dialog.restoreWidth = std::max(button.x, TextWidth(box, kRestoreVersionLabel) + 2 * padding);
  dialog.closeWidth = std::max(button.x, TextWidth(box, kCloseVersionsLabel) + 2 * padding);
  const POINT least = Units(box, 200, 150);
  RECT frame{
      0, 0,
      std::max(least.x, 2 * dialog.margin + dialog.restoreWidth + dialog.gap + dialog.closeWidth),
      least.y};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(box, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongW(box, GWL_EXSTYLE)));
  dialog.smallest = {frame.right - frame.left, frame.bottom - frame.top};
}

void SetColumns(::HWND list) {
  for (int column = kWhen; column <= kLength; ++column) {
    std::wstring heading = ToWide(kVersionColumns[column]);
    LVCOLUMNW spec{};
    spec.mask = LVCF_TEXT | LVCF_FMT | LVCF_SUBITEM;
    spec.fmt = column == kLength ? LVCFMT_RIGHT : LVCFMT_LEFT;  // lengths line up by their ends
    spec.pszText = heading.data();
    spec.iSubItem = column;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                   reinterpret_cast<LPARAM>(&spec));
  }
}

const std::u16string& Field(const VersionRow& row, int column) {
  switch (column) {
    case kWhen:
      return row.when;
    case kKind:
      return row.kind;
    case kFirstWords:
      return row.firstWords;
    default:
      return row.length;
  }
}

void FillList(::HWND list, const std::vector<VersionRow>& rows) {
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (int column = kWhen; column <= kLength; ++column) {
      std::wstring text = ToWide(Field(rows[row], column));
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = static_cast<int>(row);
      item.iSubItem = column;
      item.pszText = text.data();
      if (column == kWhen) {
        ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
      } else {
        ::SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
      }
    }
  }
}

int StringWidth(::HWND list, std::u16string_view text) {
  const std::wstring wide = ToWide(text);
  return static_cast<int>(
      ::SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

// The short columns as wide as their widest entry or heading, with `padding` around it; the
// first words take the rest (FitFirstWords). Measured here: the list's own autosize makes the
// last column fill the list instead.
void SizeShortColumns(::HWND list, const std::vector<VersionRow>& rows, int padding) {
  for (const int column : {kWhen, kKind, kLength}) {
    int widest = StringWidth(list, kVersionColumns[column]);
    for (const VersionRow& row : rows) {
      widest = std::max(widest, StringWidth(list, Field(row, column)));
    }
    ::SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), widest + padding);
  }
}

void FitFirstWords(::HWND list) {
  RECT client{};
  ::GetClientRect(list, &client);
  int others = 0;
  for (const int column : {kWhen, kKind, kLength}) {
    others +=
        static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
  }
  // Never narrower than a few words, in a small dialog too; the list scrolls sideways then.
  const int least = static_cast<int>(
      ::SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(L"MMMMMMMM")));
  ::SendMessageW(list, LVM_SETCOLUMNWIDTH, kFirstWords,
                 std::max(least, static_cast<int>(client.right - client.left) - others));
}

void Place(::HWND box, int id, int left, int top, int width, int height) {
  ::SetWindowPos(::GetDlgItem(box, id), nullptr, left, top, std::max(0, width), std::max(0, height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The list over the text, both as wide as the dialog; the text takes what the list leaves, and
// the buttons sit in the bottom right corner.
void LayOut(::HWND box, const VersionsDialog& dialog, int width, int height) {
  const int m = dialog.margin;
  const int inner = width - 2 * m;
  const int buttonTop = height - m - dialog.buttonHeight;
  int top = m;
  Place(box, kListLabelId, m, top, inner, dialog.labelHeight);
  top += dialog.labelHeight + dialog.labelGap;
  const int room = buttonTop - m - top - m - dialog.labelHeight - dialog.labelGap;
  const int listHeight = std::max(0, room * 2 / 5);
  Place(box, kListId, m, top, inner, listHeight);
  Place(box, kNoneId, m, top, inner, listHeight);
  top += listHeight + m;
  Place(box, kTextLabelId, m, top, inner, dialog.labelHeight);
  top += dialog.labelHeight + dialog.labelGap;
  Place(box, kTextId, m, top, inner, buttonTop - m - top);
  const int closeLeft = width - m - dialog.closeWidth;
  Place(box, IDCANCEL, closeLeft, buttonTop, dialog.closeWidth, dialog.buttonHeight);
  Place(box, kRestoreId, closeLeft - dialog.gap - dialog.restoreWidth, buttonTop,
        dialog.restoreWidth, dialog.buttonHeight);
  FitFirstWords(::GetDlgItem(box, kListId));
}

std::optional<std::size_t> SelectedRow(::HWND box) {
  const auto row = static_cast<int>(::SendMessageW(::GetDlgItem(box, kListId), LVM_GETNEXTITEM,
                                                   static_cast<WPARAM>(-1), LVNI_SELECTED));
  if (row < 0) return std::nullopt;
  return static_cast<std::size_t>(row);
}

// The selection moved: the text box shows the selected row's text, asked for now, or nothing.
void SelectionMoved(::HWND box, VersionsDialog& dialog) {
  const std::optional<std::size_t> row = SelectedRow(box);
  ::EnableWindow(::GetDlgItem(box, kRestoreId), row.has_value());
  if (row == dialog.shown) return;
  dialog.shown = row;
  const std::wstring text = row ? ToWide(dialog.textOf(*row)) : std::wstring();
  ::SetDlgItemTextW(box, kTextId, text.c_str());
}

void CreateControls(::HWND box, const VersionsDialog& dialog) {
  const bool none = dialog.rows.empty();
  AddControl(box, 0, L"STATIC", kVersionListLabel, WS_VISIBLE | SS_LEFT, kListLabelId);
  const ::HWND list =
      AddControl(box, WS_EX_CLIENTEDGE, WC_LISTVIEWW, u"",
                 (none ? WS_DISABLED : WS_VISIBLE) | WS_TABSTOP | WS_GROUP | LVS_REPORT |
                     LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                 kListId);
  ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  // In a sunken box where the list would be, as an empty list says it.
  AddControl(box, WS_EX_CLIENTEDGE, L"STATIC", kNoVersionsText,
             (none ? WS_VISIBLE : 0) | SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, kNoneId);
  const DWORD withText = none ? WS_DISABLED : 0;
  AddControl(box, 0, L"STATIC", kVersionTextLabel, WS_VISIBLE | SS_LEFT | withText, kTextLabelId);
  const ::HWND text = AddControl(box, WS_EX_CLIENTEDGE, L"EDIT", u"",
                                 WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_VSCROLL | ES_MULTILINE |
                                     ES_READONLY | ES_AUTOVSCROLL | withText,
                                 kTextId);
  ::SendMessageW(text, EM_SETLIMITTEXT, 0, 0);
  // Return restores, unless there is nothing to restore: then it closes.
  AddControl(box, 0, L"BUTTON", kRestoreVersionLabel,
             WS_VISIBLE | WS_TABSTOP | WS_GROUP | (none ? WS_DISABLED : BS_DEFPUSHBUTTON),
             kRestoreId);
  AddControl(box, 0, L"BUTTON", kCloseVersionsLabel,
             WS_VISIBLE | WS_TABSTOP | (none ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), IDCANCEL);
  ::SendMessageW(box, DM_SETDEFID, none ? IDCANCEL : kRestoreId, 0);
  SetColumns(list);
  FillList(list, dialog.rows);
  SizeShortColumns(list, dialog.rows, Units(box, 8, 0).x);
}

void SetIcons(::HWND box) {
  struct Size {
    WPARAM kind;
    int width;
    int height;
  };
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  for (const Size size :
       {Size{ICON_SMALL, SM_CXSMICON, SM_CYSMICON}, Size{ICON_BIG, SM_CXICON, SM_CYICON}}) {
    // Shared: loaded once for the process, and never destroyed here.
    if (const HANDLE icon = ::LoadImageW(instance, MAKEINTRESOURCEW(VOKIL_ICON), IMAGE_ICON,
                                         ::GetSystemMetrics(size.width),
                                         ::GetSystemMetrics(size.height), LR_SHARED)) {
      ::SendMessageW(box, WM_SETICON, size.kind, reinterpret_cast<LPARAM>(icon));
    }
  }
}

void Open(::HWND box, VersionsDialog& dialog) {
  ::SetWindowLongPtrW(box, DWLP_USER, reinterpret_cast<LONG_PTR>(&dialog));
  SetIcons(box);
  Measure(box, dialog);
  CreateControls(box, dialog);
  const POINT size = Units(box, 320, 240);
  internal::PlaceAroundOwner(box, size.x, size.y);  // laid out by its WM_SIZE
  const ::HWND list = ::GetDlgItem(box, kListId);
  if (dialog.rows.empty()) {
    ::SetFocus(::GetDlgItem(box, IDCANCEL));
    return;
  }
  // The first row selected and focused, which shows its text (LVN_ITEMCHANGED).
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  ::SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
  ::SendMessageW(list, LVM_ENSUREVISIBLE, 0, FALSE);
  ::SetFocus(list);
}

void Restore(::HWND box, VersionsDialog& dialog) {
  if (!::IsWindowEnabled(::GetDlgItem(box, kRestoreId))) return;
  const std::optional<std::size_t> row = SelectedRow(box);
  if (!row) return;
  dialog.answer = row;
  ::EndDialog(box, IDOK);
}

INT_PTR CALLBACK VersionsProc(::HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  VersionsDialog* dialog = message == WM_INITDIALOG ? nullptr : DialogOf(box);
  switch (message) {
    case WM_INITDIALOG:
      Open(box, *reinterpret_cast<VersionsDialog*>(lParam));
      return FALSE;  // the focus is set: on the list, or on the close button
    case WM_SIZE:
      if (dialog) LayOut(box, *dialog, LOWORD(lParam), HIWORD(lParam));
      return TRUE;
    case WM_GETMINMAXINFO:
      if (!dialog) return FALSE;  // while it is made, before WM_INITDIALOG
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {dialog->smallest.cx,
                                                               dialog->smallest.cy};
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (dialog && header->idFrom == kListId && header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if ((change->uChanged & LVIF_STATE) &&
            ((change->uNewState ^ change->uOldState) & LVIS_SELECTED)) {
          SelectionMoved(box, *dialog);
        }
      }
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kRestoreId:
        case IDOK:  // Return where no default button is known
          if (dialog) Restore(box, *dialog);
          return TRUE;
        case IDCANCEL:
          ::EndDialog(box, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

std::optional<std::size_t> ChooseVersionDialog(
    ::HWND owner, const std::vector<VersionRow>& rows,
    const std::function<std::u16string(std::size_t row)>& textOf) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  VersionsDialog dialog(rows, textOf);
  const std::vector<WORD> layout =
      internal::DialogTemplate(ToWide(kVersionsTitle), WS_THICKFRAME | WS_MAXIMIZEBOX);
  const INT_PTR ended = ::DialogBoxIndirectParamW(
      ::GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(layout.data()), owner,
      VersionsProc, reinterpret_cast<LPARAM>(&dialog));
  if (ended != IDOK) return std::nullopt;
  return dialog.answer;
}

}  // namespace vokil
