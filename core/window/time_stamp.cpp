/*
 * Fills one pattern with the five fields in order; TwoDigits pads minute, month and day, so minute
 * 5 gives "05" while hour 9 stays "9".
 */
#include "core/window/time_stamp.h"

#include "core/window/text_format.h"

namespace vokil {
namespace {

std::u16string TwoDigits(int value) {
  std::u16string digits = Number(value);
  if (digits.size() < 2) digits.insert(0, 1, u'0');
  return digits;
}

}  // namespace

std::u16string TimeStampText(const LocalTime& time) {
  return Format(u"%1:%2 %3/%4/%5", {Number(time.hour), TwoDigits(time.minute), Number(time.year),
                                    TwoDigits(time.month), TwoDigits(time.day)});
}

}  // namespace vokil
