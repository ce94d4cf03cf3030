/*
 * Builds message text in UTF-16: Number and OneDecimal print into narrow characters and widen them
 * through FromUtf8, and Format puts such pieces into a pattern in one pass.
 */
#include "core/window/text_format.h"

#include <cstdio>
#include <string>

#include "core/store/utf8.h"

namespace vokil {

std::u16string Format(std::u16string_view pattern,
                      std::initializer_list<std::u16string_view> arguments) {
  std::u16string text;
  text.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Past the end the look-ahead is NUL, which gives number 0, so a trailing '%' is copied as it
    // stands; with two arguments, "%3" is copied too.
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

std::u16string Number(std::int64_t value) { return FromUtf8(std::to_string(value)); }

std::u16string OneDecimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return FromUtf8(buffer);
}

std::u16string FromUtf8(std::string_view bytes) { return internal::DecodeUtf8(bytes); }

std::string ToUtf8(std::u16string_view text) { return internal::EncodeUtf8(text); }

}  // namespace vokil
