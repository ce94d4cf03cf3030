// The time and date that F5 types into the note, as Notepad writes them: "13:45 2026/12/20".
#pragma once

#include <string>

namespace vokil {

// A moment of the local clock, as the desktop reads it.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
};

// "H:MM YYYY/MM/DD": the hour on the 24-hour clock without a leading zero, the minutes, month
// and day in two digits.
[[nodiscard]] std::u16string TimeStampText(const LocalTime& time);

}  // namespace vokil
