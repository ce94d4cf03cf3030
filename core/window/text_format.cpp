#include "core/window/text_format.h"

#include <cmath>
#include <cstdio>

#include "core/store/utf8.h"

namespace vokil {

std::u16string Format(std::u16string_view pattern,
                      std::initializer_list<std::u16string_view> arguments) {
  std::u16string text;
  text.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char16_t next = i + 1 < pattern.size() ? pattern[i + 1] : u'\0';
    const std::size_t number = next >= u'1' && next <= u'9' ? std::size_t(next - u'0') : 0;
    if (pattern[i] == u'%' && number >= 1 && number <= arguments.size()) {
      text += *(arguments.begin() + (number - 1));
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

std::u16string Number(std::int64_t value) {
  // Digits from the lowest, in unsigned arithmetic so that the smallest value has a magnitude.
  std::uint64_t magnitude = value < 0 ? 0 - std::uint64_t(value) : std::uint64_t(value);
  std::u16string digits;
  do {
    digits.insert(digits.begin(), char16_t(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits.insert(digits.begin(), u'-');
  return digits;
}

std::u16string OneDecimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return FromUtf8(buffer);
}

std::u16string FromUtf8(std::string_view bytes) { return internal::DecodeUtf8(bytes); }

std::string ToUtf8(std::u16string_view text) { return internal::EncodeUtf8(text); }

}  // namespace vokil
