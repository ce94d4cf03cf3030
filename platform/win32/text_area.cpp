#include "platform/win32/text_area.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>

#include "core/window/note_window.h"
#include "platform/win32/win32_text.h"

namespace vokil {
namespace {

// Where the note's font is missing, Windows' Japanese gothic fonts in this order.
constexpr std::array<const wchar_t*, 3> kGothicFallbacks = {L"Yu Gothic UI", L"Meiryo",
                                                            L"MS UI Gothic"};

// The sizes a font size gesture steps through, in points, smallest first: the usual list of word
// processors, 6 to 72, continued up to the largest size the data file's reader takes.
constexpr std::array kFontSteps = {
    6.0,   7.0,   8.0,   9.0,   10.0,  10.5,  11.0,  12.0,  14.0,   16.0,   18.0,   20.0,
    22.0,  24.0,  26.0,  28.0,  36.0,  48.0,  72.0,  96.0,  120.0,  144.0,  192.0,  240.0,
    288.0, 360.0, 480.0, 600.0, 720.0, 960.0, 1200.0, 1440.0, 1800.0, double{kLargestFontSize}};
static_assert(std::ranges::is_sorted(kFontSteps));

// What Ctrl+0 goes back to: the note's first size.
constexpr double kResetFontSize = 12.0;

bool ControlHeld() { return ::GetKeyState(VK_CONTROL) < 0; }
bool AltHeld() { return ::GetKeyState(VK_MENU) < 0; }

// The length of the text on the clipboard, as a paste into the control would add it.
int ClipboardTextLength(::HWND owner) {
  if (!::OpenClipboard(owner)) return 0;
  int length = 0;
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* text = static_cast<const wchar_t*>(::GlobalLock(data))) {
      const std::size_t limit = ::GlobalSize(data) / sizeof(wchar_t);
      length = static_cast<int>(std::min<std::size_t>(::wcsnlen(text, limit), INT_MAX));
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return length;
}

}  // namespace

std::u16string TypingLimitMessage(int refused) {
  std::u16string message = u"文字数の上限（" + FromWide(std::to_wstring(kTypingLimit)) + u"文字）に達したため、";
  if (refused > 0) {
    message += FromWide(std::to_wstring(refused)) + u"文字を入力できませんでした。";
  } else {
    message += u"これ以上入力できません。";
  }
  return message;
}

double SteppedFontSize(double points, bool larger) {
  if (larger) {
    const auto next = std::ranges::upper_bound(kFontSteps, points);
    return next == kFontSteps.end() ? points : *next;
  }
  const auto next = std::ranges::lower_bound(kFontSteps, points);
  return next == kFontSteps.begin() ? points : *(next - 1);
}

TextArea::TextArea(::HWND parent, HINSTANCE instance, int id) {
  // No ES_AUTOHSCROLL and no horizontal scroll bar: lines wrap at the control's width.
  constexpr DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                          ES_WANTRETURN | ES_NOHIDESEL;
  edit_.reset(::CreateWindowExW(0, L"EDIT", L"", style, 0, 0, 0, 0, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                                nullptr));
  if (!edit_) return;
  // Limits typing only: text set through WM_SETTEXT is never cut.
  ::SendMessageW(edit_.get(), EM_SETLIMITTEXT, kTypingLimit, 0);
  ::SetWindowSubclass(edit_.get(), SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
  dpi_ = 96;
}

std::u16string TextArea::Text() const {
  const int length = ::GetWindowTextLengthW(edit_.get());
  if (length <= 0) return {};
  // Straight into the result: a large note is copied out of the control once.
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  const int copied =
      ::GetWindowTextW(edit_.get(), reinterpret_cast<wchar_t*>(text.data()), length + 1);
  text.resize(static_cast<std::size_t>(std::max(0, copied)));
  return text;
}

void TextArea::SetText(const std::u16string& text) {
  settingText_ = true;
  // The same UTF-16 units, handed over without a copy.
  ::SetWindowTextW(edit_.get(), reinterpret_cast<const wchar_t*>(text.c_str()));
  settingText_ = false;
}

void TextArea::SetFontName(const std::u16string& family) {
  family_ = ToWide(family);
  face_.clear();
  ApplyFont();
}

void TextArea::ShowFont() {
  if (fontShown_) return;
  fontShown_ = true;
  ApplyFont();
}

bool TextArea::SetFontSize(float points) {
  if (!std::isfinite(points) || points <= 0.0f || points > kLargestFontSize) return false;
  points_ = std::round(static_cast<double>(points) * 10000.0) / 10000.0;
  ApplyFont();
  return true;
}

void TextArea::SetDpi(UINT dpi) {
  if (dpi == 0 || dpi == dpi_) return;
  dpi_ = dpi;
  ApplyFont();
}

FontHandle TextArea::MakeFont(const std::wstring& face) const {
  LOGFONTW font{};
  // Character height in pixels, never 0, which would mean the default size.
  const long height = std::lround(points_ * dpi_ / 72.0);
  font.lfHeight = -std::max(1L, height);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = SHIFTJIS_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  ::wcsncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  return FontHandle(::CreateFontIndirectW(&font));
}

std::wstring TextArea::FaceOf(HFONT font) const {
  HDC dc = ::GetDC(edit_.get());
  if (!dc) return {};
  const HGDIOBJ old = ::SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = {};
  const int length = ::GetTextFaceW(dc, LF_FACESIZE, face);
  ::SelectObject(dc, old);
  ::ReleaseDC(edit_.get(), dc);
  return std::wstring(face, length > 0 ? static_cast<std::size_t>(length - 1) : 0);
}

void TextArea::ApplyFont() {
  if (!edit_ || !fontShown_) return;
  // Asking the font mapper costs a font each; a new size or density only needs the face found.
  if (!face_.empty()) {
    if (FontHandle font = MakeFont(face_)) {
      ::SendMessageW(edit_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
      font_ = std::move(font);  // the old font goes only once the control has let go of it
    }
    return;
  }
  std::vector<std::wstring> faces;
  if (!family_.empty()) faces.push_back(family_);
  for (const wchar_t* fallback : kGothicFallbacks) {
    if (std::ranges::find(faces, fallback) == faces.end()) faces.emplace_back(fallback);
  }
  // The first face the font mapper really gives; when none of them is installed, what it gives
  // for the first.
  FontHandle chosen;
  std::wstring chosenFace;
  for (const std::wstring& face : faces) {
    FontHandle candidate = MakeFont(face);
    if (!candidate) continue;
    if (::lstrcmpiW(FaceOf(candidate.get()).c_str(), face.c_str()) == 0) {
      chosen = std::move(candidate);
      chosenFace = face;
      break;
    }
    if (!chosen) {
      chosen = std::move(candidate);
      chosenFace = face;
    }
  }
  if (!chosen) return;
  face_ = chosenFace;
  ::SendMessageW(edit_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(chosen.get()), TRUE);
  font_ = std::move(chosen);  // the old font goes only once the control has let go of it
}

void TextArea::ChangeFontSize(double points) {
  if (points == points_) return;
  if (SetFontSize(static_cast<float>(points)) && fontSizeChanged) fontSizeChanged();
}

bool TextArea::FontKey(WPARAM key) {
  if (!ControlHeld() || AltHeld()) return false;
  switch (key) {
    case VK_OEM_PLUS:  // = and + on a US keyboard, ; and + on a Japanese one
    case VK_ADD:
      ChangeFontSize(SteppedFontSize(points_, true));
      return true;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
      ChangeFontSize(SteppedFontSize(points_, false));
      return true;
    case '0':
    case VK_NUMPAD0:
      if (::GetKeyState(VK_SHIFT) < 0) return false;
      ChangeFontSize(kResetFontSize);
      return true;
    default:
      return false;
  }
}

void TextArea::MaxTextReached() {
  if (measuring_ > 0) {
    maxTextReached_ = true;  // told with the count once the control is done
    return;
  }
  Tell(0);
}

void TextArea::Tell(int refused) {
  ::MessageBeep(MB_OK);
  const std::wstring text = ToWide(TypingLimitMessage(refused));
  EDITBALLOONTIP tip{};
  tip.cbStruct = sizeof tip;
  tip.pszTitle = L"";
  tip.pszText = text.c_str();
  tip.ttiIcon = TTI_NONE;
  if (::SendMessageW(edit_.get(), EM_SHOWBALLOONTIP, 0, reinterpret_cast<LPARAM>(&tip))) return;
  if (showNotice) {
    showNotice(TypingLimitMessage(refused));
    noticeShown_ = true;
  }
}

void TextArea::Dismiss() {
  ::SendMessageW(edit_.get(), EM_HIDEBALLOONTIP, 0, 0);
  if (noticeShown_ && showNotice) showNotice(u"");
  noticeShown_ = false;
}

LRESULT TextArea::Measured(UINT message, WPARAM wParam, LPARAM lParam, int wanted) {
  ::HWND edit = edit_.get();
  DWORD start = 0, end = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const int before = ::GetWindowTextLengthW(edit) - static_cast<int>(end - start);
  if (measuring_ == 0) maxTextReached_ = false;
  ++measuring_;
  const LRESULT result = ::DefSubclassProc(edit, message, wParam, lParam);
  --measuring_;
  if (measuring_ == 0 && maxTextReached_) {
    maxTextReached_ = false;
    const int added = ::GetWindowTextLengthW(edit) - before;
    Tell(wanted > 0 ? std::max(0, wanted - added) : 0);
  }
  return result;
}

LRESULT TextArea::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  ::HWND edit = edit_.get();
  switch (message) {
    case WM_KEYDOWN:
      if (wParam != VK_SHIFT && wParam != VK_CONTROL && wParam != VK_MENU) Dismiss();
      if (FontKey(wParam)) {
        swallowChar_ = true;  // Ctrl+- also makes a control character
        return 0;
      }
      swallowChar_ = false;
      break;
    case WM_CHAR:
      if (std::exchange(swallowChar_, false)) return 0;
      // Control characters are the control's shortcuts (copy, paste, undo), not text.
      if (wParam >= 0x20 || wParam == L'\r' || wParam == L'\t') {
        return Measured(message, wParam, lParam, wParam == L'\r' ? 2 : 1);
      }
      if (wParam == 0x16) return Measured(message, wParam, lParam, ClipboardTextLength(edit));
      break;
    case WM_PASTE:
      return Measured(message, wParam, lParam, ClipboardTextLength(edit));
    case WM_IME_COMPOSITION:
    case WM_IME_CHAR:
      return Measured(message, wParam, lParam, 0);
    case WM_MOUSEWHEEL: {
      if (!(GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL)) {
        wheelRemainder_ = 0;
        break;
      }
      // A step of the note's own list a notch, with a fine wheel's small turns added up.
      wheelRemainder_ += GET_WHEEL_DELTA_WPARAM(wParam);
      while (std::abs(wheelRemainder_) >= WHEEL_DELTA) {
        const bool up = wheelRemainder_ > 0;
        wheelRemainder_ += up ? -WHEEL_DELTA : WHEEL_DELTA;
        ChangeFontSize(SteppedFontSize(points_, up));
      }
      return 0;
    }
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(edit, SubclassProc, 1);
      break;
    default:
      break;
  }
  return ::DefSubclassProc(edit, message, wParam, lParam);
}

LRESULT CALLBACK TextArea::SubclassProc(::HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR, DWORD_PTR self) {
  auto* area = reinterpret_cast<TextArea*>(self);
  if (!area || area->edit_.get() != window) return ::DefSubclassProc(window, message, wParam, lParam);
  return area->OnMessage(message, wParam, lParam);
}

}  // namespace vokil
