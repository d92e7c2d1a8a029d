// The host's conventions as pure rules: the translation of a POSIX
// locale's strftime formats and of a Windows locale's items into the job's
// date pattern and time settings.
#include "host/locale_conventions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fsw {

namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// A numeric locale item; one that is no number counts as 0.
int NumberOf(const Win32LocaleItems::Item& item) {
  if (!item.present || item.value.empty()) return 0;
  int n = 0;
  for (char c : item.value) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
    if (n > 100000) return n;
  }
  return n;
}

void TakeText(const Win32LocaleItems::Item& item, Text& into) {
  if (item.present && !item.value.empty()) into = item.value;
}

// A separator of more than one byte cannot stand in the text: the fallback
// does; an empty one stands for nothing.
void TakeMark(const Win32LocaleItems::Item& item, Text& into) {
  if (item.present && item.value.size() <= 1) into = item.value;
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
    while (i < fmt.size() && (fmt[i] == '-' || fmt[i] == '_' || fmt[i] == '0' ||
                              fmt[i] == '^' || fmt[i] == '#')) {
      if (fmt[i] == '-' || fmt[i] == '_') padded = false;
      ++i;
    }
    while (i < fmt.size() && IsAsciiDigit(fmt[i])) ++i;
    if (i < fmt.size() && (fmt[i] == 'E' || fmt[i] == 'O')) ++i;
    if (i >= fmt.size()) break;
    const char c = fmt[i++];
    switch (c) {
      case '%':
        out.push_back({false, '%', true});
        break;
      case 'n':
        out.push_back({false, ' ', true});
        break;
      case 't':
        out.push_back({false, '\t', true});
        break;
      case 'D':
        SplitFormat("%m/%d/%y", ampm, depth, out);
        break;
      case 'F':
        SplitFormat("%Y-%m-%d", ampm, depth, out);
        break;
      case 'T':
        SplitFormat("%H:%M:%S", ampm, depth, out);
        break;
      case 'R':
        SplitFormat("%H:%M", ampm, depth, out);
        break;
      case 'r':
        SplitFormat(depth == 0 && !ampm.empty() ? ampm : Text("%I:%M:%S %p"),
                    ampm, depth + 1, out);
        break;
      default:
        out.push_back({true, c, padded});
        break;
    }
  }
}

// Pattern letters of a date conversion; empty for those the pattern cannot
// express, which are dropped.
Text DateLetters(const FormatItem& item) {
  switch (item.letter) {
    case 'd':
      return item.padded ? "dd" : "d";
    case 'e':
      return "d";
    case 'm':
      return item.padded ? "mm" : "m";
    case 'y':
      return "yy";
    case 'Y':
      return "yyyy";
    case 'b':
    case 'h':
      return "mmm";
    case 'B':
      return "mmmm";
    case 'a':
      return "ddd";
    case 'A':
      return "dddd";
    default:
      return "";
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
    const std::size_t width = cp.CharWidth(pattern, i);
    if (width == 1 && FoldAscii(pattern[i]) == 'G') {
      ++i;
      continue;
    }
    out.append(pattern, i, width);
    i += width;
  }
  return out;
}

TimeConventions ConventionsFromWin32(const Win32LocaleItems& items,
                                     const CodePage& cp) {
  TimeConventions conv;
  conv.PatternCodePage = cp;
  TakeText(items.short_date, conv.DatePattern);
  const int calendar = NumberOf(items.calendar_type);
  if (items.east_asian && calendar != 3 && calendar != 4 && calendar != 5)
    conv.DatePattern = WithoutEraLetters(conv.DatePattern, cp);
  TakeMark(items.date_mark, conv.DateMark);
  TakeMark(items.time_mark, conv.TimeMark);
  conv.Clock24 = NumberOf(items.clock24) != 0;
  conv.HourTwoDigits = NumberOf(items.hour_zero) != 0;
  conv.MarkerFirst = NumberOf(items.marker_first) != 0;
  if (items.am.present) conv.AmText = items.am.value;
  if (items.pm.present) conv.PmText = items.pm.value;
  for (std::size_t i = 0; i < 12; ++i) {
    TakeText(items.months[i], conv.LongMonthNames[i]);
    TakeText(items.short_months[i], conv.ShortMonthNames[i]);
  }
  for (std::size_t i = 0; i < 7; ++i) {
    TakeText(items.days[i], conv.LongDayNames[i]);
    TakeText(items.short_days[i], conv.ShortDayNames[i]);
  }
  return conv;
}

}  // namespace fsw
