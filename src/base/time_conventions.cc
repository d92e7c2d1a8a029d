// The date-time text of a clock reading, and the translation of a POSIX
// locale's strftime formats into the job's date pattern and time settings.
#include "base/time_conventions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/calendar.h"

namespace fsw {

namespace {

constexpr std::size_t kMaxDateTimeText = 256;

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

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

// Length of the run of `letter` (either case) starting at `i`.
std::size_t RunLength(const Text& p, std::size_t i, char letter) {
  std::size_t n = 0;
  while (i + n < p.size() && Lower(p[i + n]) == letter) ++n;
  return n;
}

// Bytes the character at `i` takes: two for a lead byte with a byte after it.
std::size_t CharWidth(const Text& p, std::size_t i, const CodePage& cp) {
  return cp.IsLead(static_cast<unsigned char>(p[i])) && i + 1 < p.size() ? 2 : 1;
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
    const char lc = Lower(c);
    if (lc == 'd') {
      const std::size_t n = RunLength(p, i, 'd');
      i += n;
      if (n <= 2) {
        AppendNumber(out, t.day, static_cast<int>(n));
      } else if (wd >= 0) {
        // Five or more d read as the long name, like four.
        out += n == 3 ? conv.ShortDayNames[wd] : conv.LongDayNames[wd];
      }
    } else if (lc == 'm') {
      const std::size_t n = RunLength(p, i, 'm');
      i += n;
      if (n <= 2) {
        AppendNumber(out, t.month, static_cast<int>(n));
      } else if (month_ok) {
        out += n == 3 ? conv.ShortMonthNames[t.month - 1]
                      : conv.LongMonthNames[t.month - 1];
      }
    } else if (lc == 'y') {
      const std::size_t n = RunLength(p, i, 'y');
      i += n;
      if (n <= 2) {
        const std::int64_t yy = ((static_cast<std::int64_t>(t.year) % 100) + 100) % 100;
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
      while (close < p.size() && p[close] != c) close += CharWidth(p, close, cp);
      if (close > p.size()) close = p.size();
      out.append(p, i + 1, close - i - 1);
      i = close + 1;
    } else {
      const std::size_t width = CharWidth(p, i, cp);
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

// One step of a strftime format: a literal byte or a conversion.
struct FormatItem {
  bool conversion = false;
  char letter = 0;     // the conversion letter, or the literal byte
  bool padded = true;  // no '-' or '_' flag asking to drop the leading zero
};

// Splits a strftime format into items, expanding the composite conversions.
// `ampm` is what %r stands for; it is expanded only once, so a locale whose
// 12-hour format names %r cannot loop.
void SplitFormat(const Text& fmt, const Text& ampm, int depth,
                 std::vector<FormatItem>& out) {
  std::size_t i = 0;
  while (i < fmt.size()) {
    if (fmt[i] != '%') {
      out.push_back({false, fmt[i], true});
      ++i;
      continue;
    }
    ++i;
    bool padded = true;
    while (i < fmt.size() && (fmt[i] == '-' || fmt[i] == '_' ||
                              fmt[i] == '0' || fmt[i] == '^' || fmt[i] == '#')) {
      if (fmt[i] == '-' || fmt[i] == '_') padded = false;
      ++i;
    }
    while (i < fmt.size() && IsAsciiDigit(fmt[i])) ++i;
    if (i < fmt.size() && (fmt[i] == 'E' || fmt[i] == 'O')) ++i;
    if (i >= fmt.size()) break;
    const char c = fmt[i++];
    switch (c) {
      case '%': out.push_back({false, '%', true}); break;
      case 'n': out.push_back({false, ' ', true}); break;
      case 't': out.push_back({false, '\t', true}); break;
      case 'D': SplitFormat("%m/%d/%y", ampm, depth, out); break;
      case 'F': SplitFormat("%Y-%m-%d", ampm, depth, out); break;
      case 'T': SplitFormat("%H:%M:%S", ampm, depth, out); break;
      case 'R': SplitFormat("%H:%M", ampm, depth, out); break;
      case 'r':
        SplitFormat(depth == 0 && !ampm.empty() ? ampm : Text("%I:%M:%S %p"),
                    ampm, depth + 1, out);
        break;
      default: out.push_back({true, c, padded}); break;
    }
  }
}

// Pattern letters of a date conversion; empty for those the pattern cannot
// express, which are dropped.
Text DateLetters(const FormatItem& item) {
  switch (item.letter) {
    case 'd': return item.padded ? "dd" : "d";
    case 'e': return "d";
    case 'm': return item.padded ? "mm" : "m";
    case 'y': return "yy";
    case 'Y': return "yyyy";
    case 'b':
    case 'h': return "mmm";
    case 'B': return "mmmm";
    case 'a': return "ddd";
    case 'A': return "dddd";
    default: return "";
  }
}

// Translates a strftime date format; sets `mark` to the separator that the
// pattern's '/' stands for, when the format has a one-byte one.
Text TranslateDate(const Text& fmt, Text& mark) {
  std::vector<FormatItem> raw;
  SplitFormat(fmt, "", 1, raw);
  std::vector<FormatItem> items;
  for (const FormatItem& item : raw) {
    if (!item.conversion || !DateLetters(item).empty()) items.push_back(item);
  }

  // The first lone punctuation byte between two conversions is the locale's
  // date separator; a multi-byte one (UTF-8 年) stays literal.
  char sep = 0;
  bool found = false;
  for (std::size_t i = 0; i + 2 < items.size() && !found; ++i) {
    if (items[i].conversion && !items[i + 1].conversion &&
        items[i + 2].conversion) {
      const unsigned char b = static_cast<unsigned char>(items[i + 1].letter);
      if (b < 0x80 && !IsAsciiLetter(static_cast<char>(b)) &&
          !IsAsciiDigit(static_cast<char>(b))) {
        sep = static_cast<char>(b);
        found = true;
      }
    }
  }
  if (found) mark = Text(1, sep);

  Text pattern;
  bool quoting = false;
  auto close_quote = [&] {
    if (quoting) pattern += '"';
    quoting = false;
  };
  for (const FormatItem& item : items) {
    if (item.conversion) {
      close_quote();
      pattern += DateLetters(item);
      continue;
    }
    const char b = item.letter;
    if (found && b == sep) {
      close_quote();
      pattern += '/';
    } else if (b == '"') {
      close_quote();
      pattern += "'\"'";
    } else if (IsAsciiLetter(b) || b == '\'' || (b == '/' && found)) {
      // Letters would read as pattern letters, a quote as a quoted text,
      // and a slash as a separator that is not this one.
      if (!quoting) pattern += '"';
      quoting = true;
      pattern += b;
    } else {
      close_quote();
      pattern += b;
    }
  }
  close_quote();
  return pattern;
}

bool IsHour(const FormatItem& item) {
  return item.conversion && (item.letter == 'H' || item.letter == 'k' ||
                             item.letter == 'I' || item.letter == 'l');
}

bool IsMarker(const FormatItem& item) {
  return item.conversion && (item.letter == 'p' || item.letter == 'P');
}

// Index of the first hour conversion, or items.size() when there is none.
std::size_t FindHour(const std::vector<FormatItem>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (IsHour(items[i])) return i;
  }
  return items.size();
}

bool MarkerBeforeHour(const std::vector<FormatItem>& items) {
  const std::size_t hour = FindHour(items);
  for (std::size_t i = 0; i < hour && i < items.size(); ++i) {
    if (IsMarker(items[i])) return true;
  }
  return false;
}

void TranslateTime(const PosixLocaleItems& items, TimeConventions& conv) {
  std::vector<FormatItem> ampm;
  SplitFormat(items.t_fmt_ampm, "", 1, ampm);
  std::vector<FormatItem> time;
  SplitFormat(items.t_fmt, items.t_fmt_ampm, 0, time);
  // A locale without a usable time format still shows its 12-hour one.
  if (FindHour(time) == time.size()) time = ampm;
  const std::size_t hour = FindHour(time);
  if (hour == time.size()) return;

  const FormatItem& h = time[hour];
  conv.Clock24 = h.letter == 'H' || h.letter == 'k';
  conv.HourTwoDigits = (h.letter == 'H' || h.letter == 'I') && h.padded;
  conv.MarkerFirst = MarkerBeforeHour(conv.Clock24 ? ampm : time);

  Text between;
  bool plain = false;
  for (std::size_t i = hour + 1; i < time.size(); ++i) {
    if (time[i].conversion) {
      plain = time[i].letter == 'M';
      break;
    }
    between.push_back(time[i].letter);
  }
  // A longer separator (UTF-8 時) cannot stand in the time part.
  if (!plain || between.size() > 1) between.assign(1, ':');
  conv.TimeMark.swap(between);
}

}  // namespace

TimeConventions ConventionsFromPosix(const PosixLocaleItems& items) {
  TimeConventions conv;
  if (!items.d_fmt.empty()) {
    Text mark = conv.DateMark;
    Text pattern = TranslateDate(items.d_fmt, mark);
    if (!pattern.empty()) {
      conv.DatePattern = pattern;
      conv.DateMark = mark;
    }
  }
  TranslateTime(items, conv);
  if (!items.am_str.empty()) conv.AmText = items.am_str;
  if (!items.pm_str.empty()) conv.PmText = items.pm_str;
  for (std::size_t i = 0; i < 12; ++i) {
    if (!items.mon[i].empty()) conv.LongMonthNames[i] = items.mon[i];
    if (!items.abmon[i].empty()) conv.ShortMonthNames[i] = items.abmon[i];
  }
  for (std::size_t i = 0; i < 7; ++i) {
    if (!items.day[i].empty()) conv.LongDayNames[i] = items.day[i];
    if (!items.abday[i].empty()) conv.ShortDayNames[i] = items.abday[i];
  }
  return conv;
}

Text WithoutEraLetters(const Text& pattern, const CodePage& cp) {
  Text out;
  for (std::size_t i = 0; i < pattern.size();) {
    const std::size_t width = CharWidth(pattern, i, cp);
    if (width == 1 && Lower(pattern[i]) == 'g') {
      ++i;
      continue;
    }
    out.append(pattern, i, width);
    i += width;
  }
  return out;
}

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
