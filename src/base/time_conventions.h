// The host's date and time conventions, which shape the date-time text.
#pragma once

#include <array>
#include <string>

#include "base/types.h"

namespace fsw {

// Its fields keep their long-standing PascalCase names, as do those of
// DirEntry and RunLog; every other record's fields are snake_case.
struct TimeConventions {
  Text DatePattern = "m/d/yy";
  Text DateMark = "/";  // one byte, or empty: nothing where it would stand
  Text TimeMark = ":";
  bool Clock24 = false;
  bool HourTwoDigits = false;
  bool MarkerFirst = false;
  Text AmText = "am";
  Text PmText = "pm";
  std::array<Text, 12> LongMonthNames{
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  std::array<Text, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr",
                                       "May", "Jun", "Jul", "Aug",
                                       "Sep", "Oct", "Nov", "Dec"};
  std::array<Text, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                   "Thursday", "Friday", "Saturday"};
  std::array<Text, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed",
                                    "Thu", "Fri", "Sat"};
  // Lead bytes of the pattern's code page: a double-byte character is one
  // literal, so its second byte never reads as a letter or a quote.
  CodePage PatternCodePage{};
};

}  // namespace fsw
