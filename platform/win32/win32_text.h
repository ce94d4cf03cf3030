// The note's UTF-16 text and Windows' wide strings: on Windows wchar_t is a UTF-16 code unit, so
// the two hold the same units and cross without any conversion.
#pragma once

#include <string>
#include <string_view>

namespace vokil {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

inline std::wstring ToWide(std::u16string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

inline std::u16string FromWide(std::wstring_view text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

}  // namespace vokil
