#include "platform/win32/text_area.h"

#include <commctrl.h>
#include <imm.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cwchar>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/window/accessible_names.h"
#include "core/window/font_size.h"
#include "core/window/login_start.h"
#include "core/window/time_stamp.h"
#include "core/window/window_title.h"
#include "platform/win32/login_start.h"
#include "platform/win32/win32_text.h"

namespace vokil {
namespace {

// Where the note's font is missing, Windows' Japanese gothic fonts in this order.
constexpr std::array<const wchar_t*, 3> kGothicFallbacks = {L"Yu Gothic UI", L"Meiryo",
                                                            L"MS UI Gothic"};

bool ControlHeld() { return ::GetKeyState(VK_CONTROL) < 0; }
bool AltHeld() { return ::GetKeyState(VK_MENU) < 0; }

constexpr wchar_t kNoticeClass[] = L"VokilLimitNotice";
constexpr UINT_PTR kNoticeExpiry = 1;
constexpr int kNoticeMargin = 3;  // pixels at 96 dots per inch around the notice's text
constexpr int kNoticePoints = 9;

bool IsHighSurrogate(WPARAM unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(WPARAM unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// `text` with every line break (a lone CR or LF, U+2028, U+2029) as the control's CR LF, which
// is also what the typing limit counts as two.
std::u16string WithControlBreaks(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029) {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      result += u"\r\n";
    } else {
      result += c;
    }
  }
  return result;
}

// The text on the clipboard, as far as its first NUL; empty when there is none.
std::u16string ClipboardText(::HWND owner) {
  if (!::OpenClipboard(owner)) return {};
  std::u16string result;
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* text = static_cast<const wchar_t*>(::GlobalLock(data))) {
      const std::size_t limit = ::GlobalSize(data) / sizeof(wchar_t);
      result = FromWide(std::wstring_view(text, ::wcsnlen(text, limit)));
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return result;
}

// What the input method gives as its result, in the context of `window`.
std::u16string CompositionResult(::HWND window) {
  HIMC context = ::ImmGetContext(window);
  if (!context) return {};
  std::u16string result;
  const LONG bytes = ::ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
  if (bytes > 0) {
    std::wstring text(static_cast<std::size_t>(bytes) / sizeof(wchar_t), L'\0');
    const LONG got = ::ImmGetCompositionStringW(context, GCS_RESULTSTR, text.data(),
                                                static_cast<DWORD>(bytes));
    text.resize(got > 0 ? static_cast<std::size_t>(got) / sizeof(wchar_t) : 0);
    result = FromWide(text);
  }
  ::ImmReleaseContext(window, context);
  return result;
}

bool RegisterNoticeClass(HINSTANCE instance, WNDPROC proc) {
  static const bool registered = [&] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kNoticeClass;
    return ::RegisterClassExW(&windowClass) != 0;
  }();
  return registered;
}

}  // namespace

LimitNotice::LimitNotice(::HWND parent, HINSTANCE instance) {
  if (!RegisterNoticeClass(instance, WindowProc)) return;
  window_.reset(::CreateWindowExW(WS_EX_NOACTIVATE, kNoticeClass, L"", WS_CHILD, 0, 0, 0, 0,
                                  parent, nullptr, instance, this));
}

LRESULT CALLBACK LimitNotice::WindowProc(::HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<LimitNotice*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // clicks go through to the text
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT
    case WM_PAINT:
      if (self) {
        self->Paint();
        return 0;
      }
      break;
    case WM_TIMER:
      if (self && wParam == kNoticeExpiry) self->Dismiss();
      return 0;
    case WM_NCDESTROY:
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

void LimitNotice::Paint() {
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(window_.get(), &paint);
  if (!dc) return;
  RECT client{};
  ::GetClientRect(window_.get(), &client);
  // The tool tip's background, unless it is the page's own (as in a fresh Wine prefix): then
  // the usual pale yellow, so that the notice stands apart from the text. A line along the top
  // parts it from the text too.
  COLORREF background = ::GetSysColor(COLOR_INFOBK);
  if (background == ::GetSysColor(COLOR_WINDOW)) background = RGB(255, 255, 225);
  ::SetDCBrushColor(dc, background);
  ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
  RECT line = client;
  line.bottom = line.top + 1;
  ::FillRect(dc, &line, ::GetSysColorBrush(COLOR_WINDOWFRAME));
  const HGDIOBJ old = font_ ? ::SelectObject(dc, font_.get()) : nullptr;
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_INFOTEXT));
  const int margin = ::MulDiv(kNoticeMargin, ::GetDeviceCaps(dc, LOGPIXELSY), 96);
  ::InflateRect(&client, -margin, -margin);
  ::DrawTextW(dc, message_.c_str(), static_cast<int>(message_.size()), &client,
              DT_WORDBREAK | DT_NOPREFIX);
  if (old) ::SelectObject(dc, old);
  ::EndPaint(window_.get(), &paint);
}

void LimitNotice::Tell(const std::wstring& message, const RECT& area, UINT dpi) {
  if (!window_) return;
  message_ = message;
  // Also its window's text, which screen readers and tests read.
  ::SetWindowTextW(window_.get(), message_.c_str());
  // The desktop's size for a passing message, whatever the note's own font size; a Japanese
  // character set, so that the font mapper picks a face that has the wording's characters.
  LOGFONTW font{};
  font.lfHeight = -::MulDiv(kNoticePoints, static_cast<int>(dpi), 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = SHIFTJIS_CHARSET;
  font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  ::wcsncpy(font.lfFaceName, L"MS UI Gothic", LF_FACESIZE - 1);
  if (FontHandle made{::CreateFontIndirectW(&font)}) font_ = std::move(made);
  PlaceIn(area);
  ::SetTimer(window_.get(), kNoticeExpiry, kNoticeShownMs, nullptr);
  ::InvalidateRect(window_.get(), nullptr, TRUE);
  // Screen readers read out an alert's object, whose name is the window's text.
  ::NotifyWinEvent(EVENT_SYSTEM_ALERT, window_.get(), OBJID_CLIENT, CHILDID_SELF);
}

void LimitNotice::Dismiss() {
  if (!window_) return;
  ::KillTimer(window_.get(), kNoticeExpiry);
  ::ShowWindow(window_.get(), SW_HIDE);
  message_.clear();
}

bool LimitNotice::IsShown() const { return window_ && ::IsWindowVisible(window_.get()); }

void LimitNotice::PlaceIn(const RECT& area) {
  area_ = area;
  if (!window_ || message_.empty()) return;
  // As high as the wording needs at the area's width, wrapped, and never higher than the area.
  HDC dc = ::GetDC(window_.get());
  const int margin = ::MulDiv(kNoticeMargin, dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96, 96);
  RECT text{0, 0, std::max(1L, area.right - area.left - 2 * margin), 0};
  if (dc) {
    const HGDIOBJ old = font_ ? ::SelectObject(dc, font_.get()) : nullptr;
    ::DrawTextW(dc, message_.c_str(), static_cast<int>(message_.size()), &text,
                DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    if (old) ::SelectObject(dc, old);
    ::ReleaseDC(window_.get(), dc);
  }
  const int height =
      std::min<int>(text.bottom - text.top + 2 * margin, std::max(0L, area.bottom - area.top));
  ::SetWindowPos(window_.get(), HWND_TOP, area.left, area.bottom - height, area.right - area.left,
                 height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

TextArea::TextArea(::HWND parent, HINSTANCE instance, int id) {
  // No ES_AUTOHSCROLL and no horizontal scroll bar: lines wrap at the control's width.
  // WS_CLIPSIBLINGS: the control never draws over the notice that lies on it.
  constexpr DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPSIBLINGS | ES_MULTILINE |
                          ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL;
  // Made first, so that it comes just before the edit control.
  label_.reset(::CreateWindowExW(0, L"STATIC", ToWide(kTextAreaName).c_str(),
                                 WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, parent,
                                 nullptr, instance, nullptr));
  edit_.reset(::CreateWindowExW(0, L"EDIT", L"", style, 0, 0, 0, 0, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                                nullptr));
  if (!edit_) return;
  // Limits typing only: text set through WM_SETTEXT is never cut. The text area measures the
  // user's input itself before the control's own cut, which would split a character.
  ::SendMessageW(edit_.get(), EM_SETLIMITTEXT, kTypingLimit, 0);
  ::SetWindowSubclass(edit_.get(), SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
  dpi_ = 96;
  notice_ = std::make_unique<LimitNotice>(parent, instance);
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
  // The text is laid out in the font it shows in, made now when it was not made yet (the size
  // and the family are known by then). Laid out first in the control's default font, the System
  // font, for which the font mapper picks a bold CJK face, it would be laid out twice, and that
  // face's glyphs loaded for nothing: 3 MiB of a small Japanese note's memory under Wine.
  if (!text.empty()) ShowFont();
  ::HWND edit = edit_.get();
  // A text that replaces another while the user may be typing (a merge of someone else's edit)
  // leaves the caret at the same place in the text and the view where it was.
  const bool shown = ::IsWindowVisible(edit) != FALSE;
  DWORD caret = 0;
  ::SendMessageW(edit, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
  const LRESULT top = ::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  // The same UTF-16 units, handed over without a copy.
  ::SetWindowTextW(edit, reinterpret_cast<const wchar_t*>(text.c_str()));
  if (!shown) return;
  const WPARAM at = std::min<WPARAM>(caret, static_cast<WPARAM>(::GetWindowTextLengthW(edit)));
  ::SendMessageW(edit, EM_SETSEL, at, static_cast<LPARAM>(at));
  const LRESULT now = ::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  ::SendMessageW(edit, EM_LINESCROLL, 0, static_cast<LPARAM>(top - now));
}

bool TextArea::ApplyEdits(const std::vector<TextEdit>& edits) {
  ::HWND edit = edit_.get();
  if (!edit) return false;
  const std::u16string before = Text();
  if (!EditsFit(edits, before)) return false;
  for (const TextEdit& change : edits) {
    if (change.text.find(u'\0') != std::u16string::npos) return false;
  }
  if (edits.empty()) return true;
  // EM_GETSEL gives the selection's ends, not which of them holds the caret: the caret goes to
  // the later end, as after the user's selection made forwards.
  DWORD start = 0, end = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  const LRESULT topLine = ::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  const auto top = static_cast<std::size_t>(
      std::max<LRESULT>(0, ::SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(topLine), 0)));
  // The control keeps one undo step, and runs of typing and of replacements next to each other
  // into it: one replacement from the first edit's start to the last one's end, into an emptied
  // history, makes the edits that step, all of them and nothing else.
  const std::size_t from = edits.front().start;
  std::u16string span;
  std::size_t done = from;
  for (const TextEdit& change : edits) {
    span.append(before, done, change.start - done);
    span += change.text;
    done = change.end;
  }
  ::SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
  ::SendMessageW(edit, EM_SETSEL, from, static_cast<LPARAM>(done));
  // EM_REPLACESEL is held to the typing limit like the user's input: not the note's own text.
  ::SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
  ReplaceSelection(span);
  ::SendMessageW(edit, EM_SETLIMITTEXT, kTypingLimit, 0);
  undone_ = false;
  ::SendMessageW(edit, EM_SETSEL, PositionAfterEdits(start, edits),
                 static_cast<LPARAM>(PositionAfterEdits(end, edits)));
  // The line that was at the top of the view is there again.
  const LRESULT line = ::SendMessageW(edit, EM_LINEFROMCHAR, PositionAfterEdits(top, edits), 0);
  const LRESULT now = ::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  ::SendMessageW(edit, EM_LINESCROLL, 0, static_cast<LPARAM>(line - now));
  return true;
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
  if (!TakesFontSize(points)) return false;
  points_ = RoundedFontSize(points);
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

void TextArea::ChangeFontSize(FontGesture gesture) {
  const double points = FontSizeAfter(points_, gesture);
  if (points == points_) return;
  if (SetFontSize(static_cast<float>(points)) && fontSizeChanged) fontSizeChanged();
}

bool TextArea::FontKey(WPARAM key) {
  if (!ControlHeld() || AltHeld()) return false;
  switch (key) {
    case VK_OEM_PLUS:  // = and + on a US keyboard, ; and + on a Japanese one
    case VK_ADD:
      ChangeFontSize(FontGesture::Larger);
      return true;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
      ChangeFontSize(FontGesture::Smaller);
      return true;
    case '0':
    case VK_NUMPAD0:
      if (::GetKeyState(VK_SHIFT) < 0) return false;
      ChangeFontSize(FontGesture::Reset);
      return true;
    default:
      return false;
  }
}

void TextArea::MaxTextReached() { Tell(0, InputKind::Typing); }

int TextArea::KeptLength() const {
  DWORD start = 0, end = 0;
  ::SendMessageW(edit_.get(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  return ::GetWindowTextLengthW(edit_.get()) - static_cast<int>(end - start);
}

// The control holds line breaks as CR LF, two units, so its length is the note's length.
int TextArea::Room() const { return RoomLeft(KeptLength(), 0); }

void TextArea::ReplaceSelection(std::u16string_view text) {
  const std::wstring wide = ToWide(text);
  ::SendMessageW(edit_.get(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
}

RECT TextArea::NoticeArea() const {
  // The control's client area (without its scroll bar) in its parent's coordinates.
  RECT area{};
  ::GetClientRect(edit_.get(), &area);
  ::MapWindowPoints(edit_.get(), ::GetParent(edit_.get()), reinterpret_cast<::POINT*>(&area), 2);
  return area;
}

void TextArea::Tell(int refused, InputKind kind) {
  ::MessageBeep(MB_OK);
  const std::u16string message = TypingLimitMessage(refused, kind);
  const std::wstring text = ToWide(message);
  EDITBALLOONTIP tip{};
  tip.cbStruct = sizeof tip;
  tip.pszTitle = L"";
  tip.pszText = text.c_str();
  tip.ttiIcon = TTI_NONE;
  if (::SendMessageW(edit_.get(), EM_SHOWBALLOONTIP, 0, reinterpret_cast<LPARAM>(&tip))) return;
  TellInNote(message, true);
}

void TextArea::TellInNote(const std::u16string& message, bool inTitle) {
  if (notice_) notice_->Tell(ToWide(message), NoticeArea(), dpi_);
  if (inTitle && showNotice) showNotice(message);
  noticeShown_ = true;
}

void TextArea::Dismiss() {
  ::SendMessageW(edit_.get(), EM_HIDEBALLOONTIP, 0, 0);
  if (!noticeShown_) return;
  if (notice_) notice_->Dismiss();
  if (showNotice) showNotice(u"");
  noticeShown_ = false;
}

LRESULT TextArea::Typed(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsHighSurrogate(wParam)) {
    highSurrogate_ = static_cast<char16_t>(wParam);  // put in with its second half
    return 0;
  }
  const char16_t high = std::exchange(highSurrogate_, 0);
  if (IsLowSurrogate(wParam)) {
    if (!high) return 0;  // a stray half is no character
    const char16_t pair[] = {high, static_cast<char16_t>(wParam)};
    const std::u16string_view character(pair, 2);
    const TypingFit fit = FitWhole(character, Room());
    if (fit.refused > 0) {
      Tell(fit.refused, InputKind::Typing);
    } else {
      SelectionAboutToGo(message == WM_IME_CHAR);
      ReplaceSelection(character);
    }
    return 0;
  }
  // Return puts in CR LF, which counts as two.
  if ((wParam == L'\r' ? 2 : 1) > Room()) {
    Tell(1, InputKind::Typing);
    return 0;
  }
  SelectionAboutToGo(message == WM_IME_CHAR);
  return ::DefSubclassProc(edit_.get(), message, wParam, lParam);
}

void TextArea::Paste() {
  const std::u16string text = WithControlBreaks(ClipboardText(edit_.get()));
  if (text.empty()) return;
  const TypingFit fit = FitToRoom(text, Room());
  // What does not fit at all leaves the note, its selection too, as it was.
  if (fit.units > 0) {
    SelectionAboutToGo();
    ReplaceSelection(std::u16string_view(text).substr(0, fit.units));
  }
  if (fit.refused > 0) Tell(fit.refused, InputKind::Paste);
}

LRESULT TextArea::Composed(WPARAM wParam, LPARAM lParam) {
  ::HWND edit = edit_.get();
  const int room = RoomLeft(composeBase_ ? *composeBase_ : KeptLength(), 0);
  const TypingFit fit = FitWhole(CompositionResult(edit), room);
  if (fit.refused == 0) return ::DefSubclassProc(edit, WM_IME_COMPOSITION, wParam, lParam);
  // Without the result's flags the control takes none of the result; what is still being
  // composed (if anything) goes on as the input method says.
  constexpr LPARAM kResult =
      GCS_RESULTSTR | GCS_RESULTCLAUSE | GCS_RESULTREADSTR | GCS_RESULTREADCLAUSE;
  const LRESULT result = ::DefSubclassProc(edit, WM_IME_COMPOSITION, wParam, lParam & ~kResult);
  Tell(fit.refused, InputKind::Typing);
  return result;
}

namespace {

struct MenuDestroyer {
  void operator()(HMENU menu) const { ::DestroyMenu(menu); }
};
using MenuHandle = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDestroyer>;

}  // namespace

bool TextArea::EditKey(WPARAM key) {
  const bool control = ControlHeld();
  if (key == 'Y' && control && !AltHeld() && ::GetKeyState(VK_SHIFT) >= 0) {
    // The control keeps one undo step, and undoing it again puts it back: that is its redo.
    if (undone_) ::SendMessageW(edit_.get(), EM_UNDO, 0, 0);
    return true;
  }
  if (key == VK_F5 && !control && !AltHeld()) {
    TypeTimeStamp();
    return true;
  }
  return false;
}

void TextArea::TypeTimeStamp() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  const std::u16string stamp =
      TimeStampText({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute});
  const TypingFit fit = FitWhole(stamp, Room());
  if (fit.refused > 0) {
    Tell(fit.refused, InputKind::Typing);
    return;
  }
  undone_ = false;
  SelectionAboutToGo();
  ReplaceSelection(stamp);
}

namespace {

// The edit control's input context, released when done.
struct InputContext {
  explicit InputContext(::HWND window) : window(window), context(::ImmGetContext(window)) {}
  ~InputContext() {
    if (context) ::ImmReleaseContext(window, context);
  }
  InputContext(const InputContext&) = delete;
  InputContext& operator=(const InputContext&) = delete;
  ::HWND window;
  HIMC context;
};

}  // namespace

void TextArea::Reconvert(HIMC context) {
  // The selection goes to the input method as the string to convert again, whole.
  DWORD start = 0, end = 0;
  ::SendMessageW(edit_.get(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit_.get())) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(edit_.get(), text.data(), static_cast<int>(text.size()))));
  if (start >= end || end > text.size()) return;
  const std::wstring selected = text.substr(start, end - start);
  const DWORD bytes = DWORD(sizeof(RECONVERTSTRING) + (selected.size() + 1) * sizeof(wchar_t));
  std::vector<std::byte> buffer(bytes);
  auto* request = reinterpret_cast<RECONVERTSTRING*>(buffer.data());
  request->dwSize = bytes;
  request->dwStrLen = DWORD(selected.size());
  request->dwStrOffset = sizeof(RECONVERTSTRING);
  request->dwCompStrLen = DWORD(selected.size());
  request->dwTargetStrLen = DWORD(selected.size());
  std::copy(selected.begin(), selected.end(),
            reinterpret_cast<wchar_t*>(buffer.data() + sizeof(RECONVERTSTRING)));
  ::ImmSetOpenStatus(context, TRUE);
  if (::ImmSetCompositionStringW(context, SCS_QUERYRECONVERTSTRING, request, bytes, nullptr, 0)) {
    ::ImmSetCompositionStringW(context, SCS_SETRECONVERTSTRING, request, bytes, nullptr, 0);
  }
}

void TextArea::ShowContextMenu(LPARAM where) {
  ::HWND edit = edit_.get();
  // The control's own menu cannot take entries, so the note's menu holds its editing entries.
  enum : UINT {
    kUndo = 1,
    kCut,
    kCopy,
    kPaste,
    kDelete,
    kSelectAll,
    kInputMethod,
    kReconvert,
    kLoginStart,
    kOwn
  };
  DWORD start = 0, end = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const UINT selected = start != end ? MF_ENABLED : MF_GRAYED;
  const UINT canUndo = ::SendMessageW(edit, EM_CANUNDO, 0, 0) ? MF_ENABLED : MF_GRAYED;
  const UINT canPaste = ::IsClipboardFormatAvailable(CF_UNICODETEXT) ? MF_ENABLED : MF_GRAYED;
  MenuHandle menu(::CreatePopupMenu());
  if (!menu) return;
  ::AppendMenuW(menu.get(), MF_STRING | canUndo, kUndo, L"元に戻す(&U)");
  ::AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu.get(), MF_STRING | selected, kCut, L"切り取り(&T)");
  ::AppendMenuW(menu.get(), MF_STRING | selected, kCopy, L"コピー(&C)");
  ::AppendMenuW(menu.get(), MF_STRING | canPaste, kPaste, L"貼り付け(&P)");
  ::AppendMenuW(menu.get(), MF_STRING | selected, kDelete, L"削除(&D)");
  ::AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu.get(), MF_STRING, kSelectAll, L"すべて選択(&A)");
  ::AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
  // The input method's entries, which the control's own menu has where an IME is installed.
  const InputContext ime(edit);
  if (ime.context && ::ImmIsIME(::GetKeyboardLayout(0))) {
    const bool open = ::ImmGetOpenStatus(ime.context) != FALSE;
    // One entry at a time: the same access key for both.
    ::AppendMenuW(menu.get(), MF_STRING, kInputMethod,
                  open ? L"IME を閉じる(&O)" : L"IME を開く(&O)");
    ::AppendMenuW(menu.get(), MF_STRING | selected, kReconvert, L"再変換(&V)");
    ::AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
  }
  // Checked when the Run key starts this program, as the registry holds it now.
  const bool startsAtLogin = StartsAtLogin();
  ::AppendMenuW(menu.get(), MF_STRING | (startsAtLogin ? MF_CHECKED : MF_UNCHECKED), kLoginStart,
                ToWide(kLoginStartLabel).c_str());
  for (std::size_t i = 0; i < kNoteMenuItems.size(); ++i) {
    const std::wstring label = ToWide(kNoteMenuItems[i].label);
    ::AppendMenuW(menu.get(), MF_STRING, kOwn + i, label.c_str());
  }
  ::POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
  if (where == -1) {  // from the keyboard: at the control's corner
    at = {0, 0};
    ::ClientToScreen(edit, &at);
  }
  ::SetFocus(edit);
  const UINT chosen = static_cast<UINT>(::TrackPopupMenu(
      menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, edit, nullptr));
  switch (chosen) {
    case kUndo:
      ::SendMessageW(edit, EM_UNDO, 0, 0);
      return;
    case kCut:
      undone_ = false;
      ::SendMessageW(edit, WM_CUT, 0, 0);
      return;
    case kCopy:
      ::SendMessageW(edit, WM_COPY, 0, 0);
      return;
    case kPaste:
      undone_ = false;
      Paste();
      return;
    case kDelete:
      undone_ = false;
      ::SendMessageW(edit, WM_CLEAR, 0, 0);
      return;
    case kSelectAll:
      ::SendMessageW(edit, EM_SETSEL, 0, -1);
      return;
    case kInputMethod:
      ::ImmSetOpenStatus(ime.context, !::ImmGetOpenStatus(ime.context));
      return;
    case kReconvert:
      Reconvert(ime.context);
      return;
    case kLoginStart:
      if (const std::optional<std::u16string> failure = SetStartAtLogin(!startsAtLogin)) {
        ::MessageBeep(MB_ICONWARNING);
        TellInNote(*failure, true);
      }
      return;
    default:
      if (chosen >= kOwn && chosen < kOwn + kNoteMenuItems.size() && menuChosen) {
        menuChosen(kNoteMenuItems[chosen - kOwn].entry);
      }
      return;
  }
}

void TextArea::SelectionAboutToGo(bool byInputMethod) {
  DWORD start = 0, end = 0;
  ::SendMessageW(edit_.get(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  if (start >= end) return;
  // An input method's commit reaches the control as its composition, then as WM_IME_CHAR, then
  // as the WM_CHAR that DefWindowProc makes of that, and the control takes the selection out at
  // one of them: one edit of the selection it was told of, until the user's next key or click.
  const std::pair selection{start, end};
  if (composedOver_ == selection) return;
  if (byInputMethod) composedOver_ = selection;
  if (std::exchange(replacementTold_, true)) return;
  if (selectionReplaced) selectionReplaced(end - start, ::GetWindowTextLengthW(edit_.get()));
}

LRESULT TextArea::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // What the control sends itself while it handles a message (Ctrl+X's WM_CUT) is part of the
  // same edit.
  ++messageDepth_;
  const LRESULT result = HandleMessage(message, wParam, lParam);
  if (--messageDepth_ == 0) replacementTold_ = false;
  return result;
}

LRESULT TextArea::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  ::HWND edit = edit_.get();
  switch (message) {
    case WM_KEYDOWN:
      if (wParam != VK_SHIFT && wParam != VK_CONTROL && wParam != VK_MENU) Dismiss();
      if (wParam != VK_PROCESSKEY) composedOver_.reset();  // a key of the user's own
      if (FontKey(wParam) || EditKey(wParam)) {
        swallowChar_ = true;  // Ctrl+- and Ctrl+Y also make a control character
        return 0;
      }
      swallowChar_ = false;
      if (wParam == VK_DELETE) {
        undone_ = false;
        // Delete clears the selection, Shift+Delete cuts it, Ctrl+Shift+Delete does nothing.
        if (!(ControlHeld() && ::GetKeyState(VK_SHIFT) < 0)) SelectionAboutToGo();
      }
      // Shift+Insert pastes as Ctrl+V does, within the typing limit (the control's own paste
      // would take the clipboard whole).
      if (wParam == VK_INSERT && ::GetKeyState(VK_SHIFT) < 0 && !ControlHeld()) {
        undone_ = false;
        Paste();
        return 0;
      }
      break;
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:  // pastes, under Wine
      composedOver_.reset();
      break;
    case WM_CONTEXTMENU:
      ShowContextMenu(lParam);
      return 0;
    case WM_UNDO:  // Ctrl+Z comes here too; an undo of an undo puts the step back
    case EM_UNDO:
      if (::SendMessageW(edit, EM_CANUNDO, 0, 0)) undone_ = !undone_;
      break;
    case WM_CHAR:
      if (std::exchange(swallowChar_, false)) return 0;
      // Control characters are the control's shortcuts (copy, paste, undo), not text.
      if (wParam >= 0x20 || wParam == L'\r' || wParam == L'\t') {
        undone_ = false;
        return Typed(message, wParam, lParam);
      }
      if (wParam == 0x08 || wParam == 0x18) undone_ = false;  // Backspace, Ctrl+X
      // Backspace; Ctrl+X's cut tells in the WM_CUT that the control sends itself.
      if (wParam == 0x08 && !ControlHeld()) SelectionAboutToGo();
      if (wParam == 0x16) {  // Ctrl+V
        Paste();
        return 0;
      }
      break;
    case WM_IME_CHAR:
      return Typed(message, wParam, lParam);
    case WM_PASTE:
      Paste();
      return 0;
    case WM_CUT:  // also from the context menu's 切り取り
    case WM_CLEAR:  // 削除
      SelectionAboutToGo();
      break;
    case WM_IME_STARTCOMPOSITION:
      composeBase_ = KeptLength();
      composedOver_.reset();
      break;
    case WM_IME_COMPOSITION:
      // The control takes out the selection at the composition's first message, whatever it
      // holds: for the text shown inline, or for the result.
      SelectionAboutToGo(true);
      if (lParam & GCS_RESULTSTR) return Composed(wParam, lParam);
      break;
    case WM_IME_ENDCOMPOSITION: {
      const LRESULT result = ::DefSubclassProc(edit, message, wParam, lParam);
      composeBase_.reset();
      return result;
    }
    case WM_WINDOWPOSCHANGED:
      if (notice_ && notice_->IsShown()) notice_->PlaceIn(NoticeArea());
      break;
    case WM_MOUSEWHEEL: {
      if (!(GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL)) {
        wheel_.Release();
        break;
      }
      // A step of the note's own list a notch, with a fine wheel's small turns added up.
      static_assert(FontWheel::kNotch == WHEEL_DELTA);
      const int notches = wheel_.Turn(GET_WHEEL_DELTA_WPARAM(wParam));
      for (int i = 0; i < std::abs(notches); ++i) {
        ChangeFontSize(notches > 0 ? FontGesture::Larger : FontGesture::Smaller);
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
  if (!area || area->edit_.get() != window) {
    return ::DefSubclassProc(window, message, wParam, lParam);
  }
  return area->OnMessage(message, wParam, lParam);
}

}  // namespace vokil
