// Text1 on Windows: a multi-line EDIT control that fills the note's client area, wraps at its
// width, scrolls only vertically, takes at most kTypingLimit characters from the user (never
// half a character or part of an input method's commit, and says so when it refuses some), and
// takes the usual gestures for a larger or smaller font.
#pragma once

#include "platform/win32/win32_handles.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/window/font_size.h"
#include "core/window/note_menu.h"
#include "core/window/text_edits.h"
#include "core/window/typing_limit.h"

namespace vokil {

// A small notice along the bottom of the text area, in the tool tip's colours, for where the
// control cannot show a balloon tip (Wine): it never takes the keyboard or the mouse, and goes
// away by itself after a while.
class LimitNotice final {
 public:
  // A child of `parent`, the text area's parent, above the text area.
  LimitNotice(::HWND parent, HINSTANCE instance);
  LimitNotice(const LimitNotice&) = delete;
  LimitNotice& operator=(const LimitNotice&) = delete;

  // Shows `message` along the bottom of `area` (the parent's client coordinates), in a font for
  // `dpi`, replacing what it showed.
  void Tell(const std::wstring& message, const RECT& area, UINT dpi);
  // Hides it now; nothing when it is hidden.
  void Dismiss();
  // Lays it along the bottom of `area` again; call when the text area moved or changed size.
  void PlaceIn(const RECT& area);
  bool IsShown() const;
  // What it shows, while it is shown.
  const std::wstring& Message() const { return message_; }

 private:
  static LRESULT CALLBACK WindowProc(::HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();

  FontHandle font_;  // declared first so that it outlives the window that draws with it
  WindowHandle window_;
  std::wstring message_;
  RECT area_{};
};

class TextArea final {
 public:
  // Creates the control as a child of `parent` with the control id `id`.
  TextArea(::HWND parent, HINSTANCE instance, int id);
  TextArea(const TextArea&) = delete;
  TextArea& operator=(const TextArea&) = delete;

  ::HWND Handle() const { return edit_.get(); }

  // The whole text exactly as the control holds it (line breaks CR LF).
  std::u16string Text() const;
  // Puts `text` in whole, past the typing limit too. The control's change notification comes
  // while this runs.
  void SetText(const std::u16string& text);
  // Applies `edits` of the text as Text() gives it as the control's one undo step (what the user
  // typed before them is no longer undone, see ApplyEdits), never cut by the typing limit, with
  // the caret and the selection where PositionAfterEdits says and the view on its text. Returns
  // false, changing nothing, when they do not fit the text or put in a NUL, where the control's
  // text would end.
  [[nodiscard]] bool ApplyEdits(const std::vector<TextEdit>& edits);

  // The family asked for; the font actually used falls back to Windows' Japanese gothic fonts
  // when it is not installed.
  void SetFontName(const std::u16string& family);
  // Points. Returns false, leaving the font as it was, for a size the control cannot take.
  bool SetFontSize(float points);
  // Points as last set.
  double FontSize() const { return points_; }
  // The window's dots per inch changed: the same points in the new pixels.
  void SetDpi(UINT dpi);
  // Makes the font as it was last asked for, and from now on at each change. Until then the
  // changes are only noted: the note's start makes the font once, when the text is set or just
  // before the first show, whichever comes first.
  void ShowFont();

  // Runs when the user changed the font size with a key or the wheel.
  std::function<void()> fontSizeChanged;
  // Runs when the user picked one of the note's own entries in the context menu.
  std::function<void(NoteMenuEntry entry)> menuChosen;
  // Runs just before the user's own edit takes out a non-empty selection, while the control
  // still holds it: typing or an input method's text over it, a paste over it, Cut, Delete,
  // Backspace. `selected` units of the `total` the text holds, in UTF-16 units with CR LF as
  // two. Once an edit; never for the program's SetText or ApplyEdits.
  std::function<void(std::uint64_t selected, std::uint64_t total)> selectionReplaced;
  // Shows `message` some other way too (the caption) when the control cannot show a balloon
  // tip; an empty message takes it away again.
  std::function<void(const std::u16string& message)> showNotice;

  // The parent received EN_MAXTEXT: the user's input did not all fit. The text area cuts what
  // the user adds before the control would, so this comes only from an input it does not know.
  void MaxTextReached();

  // How many more characters the user may add, with the selection counted as replaced.
  int Room() const;
  // The notice shown in the note where no balloon tip can show, or null.
  const LimitNotice* InNoteNotice() const { return notice_.get(); }
  // Tells the user `message` in the note's own notice, in passing, and with `inTitle` also
  // through showNotice (the typing limit's, where no balloon tip shows it).
  void TellInNote(const std::u16string& message, bool inTitle);

 private:
  static LRESULT CALLBACK SubclassProc(::HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // The user's edit under way, `byInputMethod` an input method's, is about to take out the
  // selection: selectionReplaced hears of it, unless it heard already during this message (a
  // WM_CUT that Ctrl+X's character sends from inside the control) or during the input method's
  // commit over the same selection.
  void SelectionAboutToGo(bool byInputMethod = false);
  // A typed character (WM_CHAR, WM_IME_CHAR): in whole, a surrogate pair once both halves came,
  // or refused with the notice.
  LRESULT Typed(UINT message, WPARAM wParam, LPARAM lParam);
  // Puts the clipboard's text in, as much of it as fits in whole characters.
  void Paste();
  // The input method's result: in whole or not at all.
  LRESULT Composed(WPARAM wParam, LPARAM lParam);
  // Replaces the selection with `text`, as the user's change that can be undone.
  void ReplaceSelection(std::u16string_view text);
  // The text's length without the selection, in UTF-16 units.
  int KeptLength() const;
  bool FontKey(WPARAM key);
  // Ctrl+Y and F5; false when the key is neither.
  bool EditKey(WPARAM key);
  // Types the local time and date at the caret, within the typing limit.
  void TypeTimeStamp();
  // The context menu: the control's editing entries, the input method's where an IME is
  // installed, then the note's own.
  void ShowContextMenu(LPARAM where);
  // Hands the selection to the input method to be converted again (再変換).
  void Reconvert(HIMC context);
  void ChangeFontSize(FontGesture gesture);
  void ApplyFont();
  FontHandle MakeFont(const std::wstring& face) const;
  std::wstring FaceOf(HFONT font) const;
  void Tell(int refused, InputKind kind);
  void Dismiss();
  RECT NoticeArea() const;

  FontHandle font_;    // declared first so that it outlives the control that draws with it
  // The edit control's label for screen readers, which name an edit control by the static
  // text just before it: never seen (no size), only read.
  WindowHandle label_;
  WindowHandle edit_;
  std::wstring family_;
  std::wstring face_;  // the face that the font mapper really gives for family_, once known
  bool fontShown_ = false;
  double points_ = 12.0;
  UINT dpi_ = 96;
  bool swallowChar_ = false;    // the character of a font key that was handled
  // The control's one undo step was just undone: its next undo puts it back (a redo).
  bool undone_ = false;
  FontWheel wheel_;             // turned with Ctrl held, not yet a whole notch
  char16_t highSurrogate_ = 0;  // the first half of a typed character, waiting for the second
  // The text's length without the selection when the input method began composing: what its
  // result is measured against, whether or not the control shows the composition inline.
  std::optional<int> composeBase_;
  bool noticeShown_ = false;    // by showNotice
  int messageDepth_ = 0;        // the control's messages being handled, one inside another
  bool replacementTold_ = false;  // during the outermost of them
  // The selection that an input method's commit was told to replace, until the user's next key
  // or click: where the control leaves it to the characters that the commit then sends.
  std::optional<std::pair<DWORD, DWORD>> composedOver_;
  std::unique_ptr<LimitNotice> notice_;
};

}  // namespace vokil
