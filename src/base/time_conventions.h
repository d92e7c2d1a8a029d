// The host's date and time conventions and the date-time text they shape.
#pragma once

#include <array>
#include <string>

#include "base/types.h"

namespace fsw {

struct TimeConventions {
  Text DatePattern = "m/d/yy";
  Text DateMark = "/";   // one byte, or empty: nothing where it would stand
  Text TimeMark = ":";
  bool Clock24 = false;
  bool HourTwoDigits = false;
  bool MarkerFirst = false;
  Text AmText = "am";
  Text PmText = "pm";
  std::array<Text, 12> LongMonthNames{"January", "February", "March",
      "April", "May", "June", "July", "August", "September", "October",
      "November", "December"};
  std::array<Text, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May",
      "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<Text, 7> LongDayNames{"Sunday", "Monday", "Tuesday",
      "Wednesday", "Thursday", "Friday", "Saturday"};
  std::array<Text, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu",
      "Fri", "Sat"};
  // Lead bytes of the pattern's code page: a double-byte character is one
  // literal, so its second byte never reads as a letter or a quote.
  CodePage PatternCodePage{};
};

// The locale items of a POSIX host (nl_langinfo), as raw strings.
struct PosixLocaleItems {
  Text d_fmt, t_fmt, t_fmt_ampm, am_str, pm_str;
  std::array<Text, 12> mon, abmon;
  std::array<Text, 7> day, abday;
};

// Conventions from the POSIX locale items: strftime formats translated into
// the date pattern letters; missing items keep their fallbacks.
TimeConventions ConventionsFromPosix(const PosixLocaleItems& items);

// The pattern without its era letters (g, G), double-byte characters kept.
Text WithoutEraLetters(const Text& pattern, const CodePage& cp);

// The date-time text of one clock reading (at most 256 bytes).
Text FormatDateTime(const TimeConventions& conv, const LocalDateTime& t);

}  // namespace fsw
