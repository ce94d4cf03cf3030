// The few text operations the window logic needs to word its messages, on UTF-16 strings: a
// pattern with numbered places, numbers, and UTF-8 both ways for standard error and the system's
// own messages.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vokil {

// `pattern` with each "%1" to "%9" replaced by the argument of that number; a place without an
// argument, and any other '%', stay as they are. Arguments are not searched for places.
std::u16string Format(std::u16string_view pattern,
                      std::initializer_list<std::u16string_view> arguments);

// `value` in decimal digits, with a minus sign when negative.
std::u16string Number(std::int64_t value);

// `value` with one digit after the point, rounded to nearest ("12.3").
std::u16string OneDecimal(double value);

// UTF-8 as UTF-16, each malformed byte as U+FFFD; and back, for standard error.
std::u16string FromUtf8(std::string_view bytes);
std::string ToUtf8(std::u16string_view text);

}  // namespace vokil
