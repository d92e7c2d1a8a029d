// The host's conventions as pure rules: what a POSIX locale's items and a
// Windows locale's items make of the job's date pattern and time settings.
// Both are built on every platform, so both are tested on every platform.
#pragma once

#include <array>

#include "base/time_conventions.h"
#include "base/types.h"

namespace fsw {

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

// The locale items that shape the conventions, as GetLocaleInfoA gives
// them; `present` false where the host gave none.
struct Win32LocaleItems {
  struct Item {
    Text value;
    bool present = false;
  };
  Item short_date, date_mark, time_mark, clock24, hour_zero, marker_first;
  Item am, pm, calendar_type;
  Item months[12], short_months[12];
  Item days[7], short_days[7];  // [0] Sunday
  bool east_asian = false;      // the locale's language is zh, ja or ko
};

// Conventions from those items: fallbacks where an item is missing, a
// separator of more than one byte replaced by its fallback, the era letters
// dropped for an East Asian language on a calendar without eras.
TimeConventions ConventionsFromWin32(const Win32LocaleItems& items,
                                     const CodePage& cp);

}  // namespace fsw
