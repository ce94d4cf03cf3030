// Puts a text on the Windows clipboard as a user's copy in another program would, for the
// tests that paste it into the text area.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string_view>

namespace vokil {

// `text` as the clipboard's Unicode text, the clipboard opened for `owner`; false when the
// clipboard would not take it.
inline bool FillClipboard(::HWND owner, std::u16string_view text) {
  if (!::OpenClipboard(owner)) return false;
  ::EmptyClipboard();
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  bool done = false;
  if (auto* copy = static_cast<wchar_t*>(::GlobalLock(memory))) {
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = L'\0';
    ::GlobalUnlock(memory);
    done = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  }
  if (!done && memory) ::GlobalFree(memory);
  ::CloseClipboard();
  return done;
}

}  // namespace vokil
