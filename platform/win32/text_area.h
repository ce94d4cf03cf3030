// Text1 on Windows: a multi-line EDIT control that fills the note's client area, wraps at its
// width, scrolls only vertically, takes at most kTypingLimit typed characters (and says so when
// it refuses some), and takes the usual gestures for a larger or smaller font.
#pragma once

#include "platform/win32/win32_handles.h"

#include <functional>
#include <string>
#include <vector>

namespace vokil {

// Characters the user may bring into the note by typing, pasting or the input method; a line
// break is CR LF, two characters, as in the note's text.
inline constexpr int kTypingLimit = 10000;

// What the user is told when `refused` characters did not fit; 0 when the count is unknown.
std::u16string TypingLimitMessage(int refused);

// The listed font size next above (`larger`) or below `points`; `points` when there is none.
double SteppedFontSize(double points, bool larger);

class TextArea final {
 public:
  // Creates the control as a child of `parent` with the control id `id`.
  TextArea(::HWND parent, HINSTANCE instance, int id);
  TextArea(const TextArea&) = delete;
  TextArea& operator=(const TextArea&) = delete;

  ::HWND Handle() const { return edit_.get(); }

  // The whole text exactly as the control holds it (line breaks CR LF).
  std::u16string Text() const;
  // Puts `text` in whole, past the typing limit too. The change notification that follows is
  // the program's own, not the user's: IsSettingText is true while it runs.
  void SetText(const std::u16string& text);
  bool IsSettingText() const { return settingText_; }

  // The family asked for; the font actually used falls back to Windows' Japanese gothic fonts
  // when it is not installed.
  void SetFontName(const std::u16string& family);
  // Points. Returns false, leaving the font as it was, for a size the control cannot take.
  bool SetFontSize(float points);
  // Points as last set.
  double FontSize() const { return points_; }
  // The window's dots per inch changed: the same points in the new pixels.
  void SetDpi(UINT dpi);

  // Runs when the user changed the font size with a key or the wheel.
  std::function<void()> fontSizeChanged;
  // Shows `message` some other way when the control cannot show a balloon tip; an empty message
  // takes it away again.
  std::function<void(const std::u16string& message)> showNotice;

  // The parent received EN_MAXTEXT: the user's input did not all fit.
  void MaxTextReached();

 private:
  static LRESULT CALLBACK SubclassProc(::HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Runs the control's own handling of an input message that may add `wanted` characters (0:
  // unknown) and tells the user how many of them did not fit, if any did not.
  LRESULT Measured(UINT message, WPARAM wParam, LPARAM lParam, int wanted);
  bool FontKey(WPARAM key);
  void ChangeFontSize(double points);
  void ApplyFont();
  FontHandle MakeFont(const std::wstring& face) const;
  std::wstring FaceOf(HFONT font) const;
  void Tell(int refused);
  void Dismiss();

  FontHandle font_;    // declared first so that it outlives the control that draws with it
  WindowHandle edit_;
  std::wstring family_;
  double points_ = 12.0;
  UINT dpi_ = 96;
  bool settingText_ = false;
  bool swallowChar_ = false;    // the character of a font key that was handled
  int wheelRemainder_ = 0;      // wheel turned with Ctrl held, not yet a whole notch
  int measuring_ = 0;           // input messages being measured, nested
  bool maxTextReached_ = false;  // EN_MAXTEXT came while measuring
  bool noticeShown_ = false;    // by showNotice
};

}  // namespace vokil
