// The date-time text of a clock reading, as the host's conventions shape it.
#include "log/date_time_text.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/calendar.h"

namespace fsw {

namespace {

constexpr std::size_t kMaxDateTimeText = 256;

// Decimal digits, zero-padded to `width`; wide enough a type that no clock
// value, however odd, can overflow on negation.
void AppendNumber(Text& out, std::int64_t value, int width) {
  if (value < 0) {
    out += '-';
    value = -value;
  }
  std::string digits = std::to_string(value);
  for (int n = static_cast<int>(digits.size()); n < width; ++n) out += '0';
  out += digits;
}

// Length of the run of `letter` (upper case; either case in `p`) from `i`.
std::size_t RunLength(const Text& p, std::size_t i, char letter) {
  std::size_t n = 0;
  while (i + n < p.size() && FoldAscii(p[i + n]) == letter) ++n;
  return n;
}

void AppendDatePart(Text& out, const TimeConventions& conv,
                    const LocalDateTime& t) {
  const Text& p = conv.DatePattern;
  const CodePage& cp = conv.PatternCodePage;
  const bool month_ok = t.month >= 1 && t.month <= 12;
  const int wd = WeekDay(t.year, t.month, t.day);
  std::size_t i = 0;
  while (i < p.size() && out.size() < kMaxDateTimeText) {
    const char c = p[i];
    const char uc = FoldAscii(c);
    if (uc == 'D') {
      const std::size_t n = RunLength(p, i, 'D');
      i += n;
      if (n <= 2) {
        AppendNumber(out, t.day, static_cast<int>(n));
      } else if (wd >= 0) {
        // Five or more d read as the long name, like four.
        out += n == 3 ? conv.ShortDayNames[wd] : conv.LongDayNames[wd];
      }
    } else if (uc == 'M') {
      const std::size_t n = RunLength(p, i, 'M');
      i += n;
      if (n <= 2) {
        AppendNumber(out, t.month, static_cast<int>(n));
      } else if (month_ok) {
        out += n == 3 ? conv.ShortMonthNames[t.month - 1]
                      : conv.LongMonthNames[t.month - 1];
      }
    } else if (uc == 'Y') {
      const std::size_t n = RunLength(p, i, 'Y');
      i += n;
      if (n <= 2) {
        const std::int64_t yy =
            ((static_cast<std::int64_t>(t.year) % 100) + 100) % 100;
        AppendNumber(out, yy, 2);
      } else {
        AppendNumber(out, t.year, 4);
      }
    } else if (c == '/') {
      out += conv.DateMark;
      ++i;
    } else if (c == '\'' || c == '"') {
      // Quoted text runs to the matching quote, or to the end when unclosed.
      std::size_t close = i + 1;
      while (close < p.size() && p[close] != c) close += cp.CharWidth(p, close);
      if (close > p.size()) close = p.size();
      out.append(p, i + 1, close - i - 1);
      i = close + 1;
    } else {
      const std::size_t width = cp.CharWidth(p, i);
      out.append(p, i, width);
      i += width;
    }
  }
}

void AppendTimePart(Text& out, const TimeConventions& conv,
                    const LocalDateTime& t) {
  const Text& marker = t.hour < 12 ? conv.AmText : conv.PmText;
  if (!conv.Clock24 && conv.MarkerFirst) {
    out += marker;
    out += ' ';
  }
  int hour = t.hour;
  if (!conv.Clock24) {
    if (hour == 0) {
      hour = 12;
    } else if (hour >= 13 && hour <= 23) {
      hour -= 12;
    }
  }
  AppendNumber(out, hour, conv.HourTwoDigits ? 2 : 1);
  out += conv.TimeMark;
  AppendNumber(out, t.minute, 2);
  out += conv.TimeMark;
  AppendNumber(out, t.second, 2);
  if (!conv.Clock24 && !conv.MarkerFirst) {
    out += ' ';
    out += marker;
  }
}

}  // namespace

Text FormatDateTime(const TimeConventions& conv, const LocalDateTime& t) {
  Text out;
  AppendDatePart(out, conv, t);
  if (t.hour != 0 || t.minute != 0 || t.second != 0) {
    out += ' ';
    AppendTimePart(out, conv, t);
  }
  if (out.size() > kMaxDateTimeText) out.resize(kMaxDateTimeText);
  return out;
}

}  // namespace fsw
