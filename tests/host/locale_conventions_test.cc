// The host's conventions as pure rules: the era letters dropped, and the
// date pattern and time settings taken from POSIX locale items and from
// Windows locale items; each shown by the date-time text it makes.
#include "host/locale_conventions.h"

#include <gtest/gtest.h>

#include "log/date_time_text.h"
#include "lib/code_pages.h"
#include "lib/case_names.h"

namespace fsw {
namespace {

// Tests the pure rules behind the host's time conventions: dropping era letters from a pattern,
// building TimeConventions from POSIX locale items, and building them from Windows locale items.
// Each derived convention is checked by the text FormatDateTime makes for one fixed instant, so
// field order, marks, clock kind, zero padding, marker place and names all show in a single
// string. Missing or unusable items leave the defaults of a default-built TimeConventions. Those
// defaults give "3/7/24 9:05:03 pm" both when no POSIX items are set and when no Windows items are
// given. The fixed instant is 21:05:03.750 on Thursday 7 March 2024.
const LocalDateTime kEvening{2024, 3, 7, 21, 5, 3, 750};

// Code page 932: 0x81-0x9F and 0xE0-0xFC begin a two-byte character.
CodePage Cp932() { return ShiftJis(); }

TEST(WithoutEraLetters, DropsLettersNotSecondBytes) {
  // Under code page 932, byte 0x83 begins a two-byte character, so the 0x67 ('g') after it is a
  // second byte and stays. With a default CodePage{}, no byte begins a pair, and that same 0x67 is
  // dropped as an era letter. Dropping removes only the letters, so the space after "gg" survives.
  const CodePage cp = Cp932();
  EXPECT_EQ(WithoutEraLetters("gg y/M/d", cp), " y/M/d");
  EXPECT_EQ(WithoutEraLetters("Gyyyy\x83\x67g", cp), "yyyy\x83\x67");
  EXPECT_EQ(WithoutEraLetters("\x83\x67", CodePage{}), "\x83");
}

// --- Conventions from POSIX locale items --------------------------------

PosixLocaleItems Items(const char* d_fmt, const char* t_fmt,
                       const char* t_fmt_ampm, const char* am = "AM",
                       const char* pm = "PM") {
  // Only these five items are set; every other item stays at PosixLocaleItems' default.
  PosixLocaleItems items;
  items.d_fmt = d_fmt;
  items.t_fmt = t_fmt;
  items.t_fmt_ampm = t_fmt_ampm;
  items.am_str = am;
  items.pm_str = pm;
  return items;
}

TEST(PosixConventions, CUtf8) {
  // "%y" gives a two-digit year, and "%H" a 24-hour clock padded to two digits.
  const TimeConventions conv =
      ConventionsFromPosix(Items("%m/%d/%y", "%H:%M:%S", "%I:%M:%S %p"));
  EXPECT_EQ(conv.DatePattern, "mm/dd/yy");
  EXPECT_EQ(conv.DateMark, "/");
  EXPECT_EQ(conv.TimeMark, ":");
  EXPECT_TRUE(conv.Clock24);
  EXPECT_TRUE(conv.HourTwoDigits);
  EXPECT_FALSE(conv.MarkerFirst);
  EXPECT_EQ(FormatDateTime(conv, kEvening), "03/07/24 21:05:03");
}

TEST(PosixConventions, EnUs) {
  // "%r" as the time format selects a 12-hour clock. Hour 21 prints as 09 PM and hour 0 as 12 AM.
  const TimeConventions conv =
      ConventionsFromPosix(Items("%m/%d/%Y", "%r", "%I:%M:%S %p"));
  EXPECT_EQ(conv.DatePattern, "mm/dd/yyyy");
  EXPECT_FALSE(conv.Clock24);
  EXPECT_TRUE(conv.HourTwoDigits);
  EXPECT_FALSE(conv.MarkerFirst);
  EXPECT_EQ(conv.AmText, "AM");
  EXPECT_EQ(conv.PmText, "PM");
  EXPECT_EQ(FormatDateTime(conv, kEvening), "03/07/2024 09:05:03 PM");
  EXPECT_EQ(FormatDateTime(conv, LocalDateTime{2024, 3, 7, 0, 0, 1, 0}),
            "03/07/2024 12:00:01 AM");
}

TEST(PosixConventions, DeDe) {
  // The pattern names fields in order with "/" as a slot that DateMark fills, so "%d.%m.%Y"
  // becomes "dd/mm/yyyy" with mark ".". Empty am/pm texts fall back to "am" and "pm".
  const TimeConventions conv =
      ConventionsFromPosix(Items("%d.%m.%Y", "%T", "", "", ""));
  EXPECT_EQ(conv.DatePattern, "dd/mm/yyyy");
  EXPECT_EQ(conv.DateMark, ".");
  EXPECT_TRUE(conv.Clock24);
  EXPECT_TRUE(conv.HourTwoDigits);
  EXPECT_EQ(conv.AmText, "am");
  EXPECT_EQ(conv.PmText, "pm");
  EXPECT_EQ(FormatDateTime(conv, kEvening), "07.03.2024 21:05:03");
}

TEST(PosixConventions, JaJpKeepsMultiByteSeparators) {
  // The multi-byte texts between fields are copied into the output as they are, while DateMark and
  // TimeMark stay at "/" and ":".
  const TimeConventions conv = ConventionsFromPosix(
      Items("%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5",
            "%H\xE6\x99\x82%M\xE5\x88\x86%S\xE7\xA7\x92",
            "%p%I\xE6\x99\x82%M\xE5\x88\x86%S\xE7\xA7\x92",
            "\xE5\x8D\x88\xE5\x89\x8D", "\xE5\x8D\x88\xE5\xBE\x8C"));
  EXPECT_EQ(conv.DateMark, "/");
  EXPECT_EQ(conv.TimeMark, ":");
  EXPECT_TRUE(conv.Clock24);
  EXPECT_EQ(FormatDateTime(conv, kEvening),
            "2024\xE5\xB9\xB4"
            "03\xE6\x9C\x88"
            "07\xE6\x97\xA5 21:05:03");
}

struct PosixCase {
  const char* d_fmt;
  const char* t_fmt;
  const char* t_fmt_ampm;
  const char* expected;  // kEvening formatted
};

class PosixText : public testing::TestWithParam<PosixCase> {};

TEST_P(PosixText, Formats) {
  const PosixCase& c = GetParam();
  const TimeConventions conv =
      ConventionsFromPosix(Items(c.d_fmt, c.t_fmt, c.t_fmt_ampm));
  // The pattern and mark are printed on failure, to tell a wrong parse from a wrong format.
  EXPECT_EQ(FormatDateTime(conv, kEvening), c.expected)
      << "pattern " << conv.DatePattern << " mark '" << conv.DateMark << "'";
}

// As the rows show: "%e", "%k", "%-d" and "%-m" drop leading zeros, and "%O"/"%E" modifiers are
// ignored. "%n" becomes a space and "%t" a tab, while "%Z" and "%C" add nothing. Letters in a time
// format are not kept ("%H h %M" prints 21:05:03), and an empty t_fmt falls back on t_fmt_ampm.
INSTANTIATE_TEST_SUITE_P(
    Formats, PosixText,
    testing::Values(
        PosixCase{"%F", "%T", "", "2024-03-07 21:05:03"},
        PosixCase{"%D", "%R", "", "03/07/24 21:05:03"},
        PosixCase{"%Y. %m. %d.", "%T", "", "2024. 03. 07. 21:05:03"},
        PosixCase{"%e.%m.%Y", "%k:%M:%S", "", "7.03.2024 21:05:03"},
        PosixCase{"%-d.%-m.%Y", "%T", "", "7.3.2024 21:05:03"},
        PosixCase{"%Od.%Om.%Ey", "%OH:%OM:%OS", "", "07.03.24 21:05:03"},
        PosixCase{"%a %d %b %Y", "%T", "", "Thu 07 Mar 2024 21:05:03"},
        PosixCase{"%A, %B %d, %Y", "%T", "",
                  "Thursday, March 07, 2024 21:05:03"},
        PosixCase{"%h %d", "%T", "", "Mar 07 21:05:03"},
        // Literal letters and quote characters survive the translation.
        PosixCase{"%d de %B de %Y", "%T", "", "07 de March de 2024 21:05:03"},
        PosixCase{"%d'%m\"%Y", "%T", "", "07'03\"2024 21:05:03"},
        PosixCase{"day %d 'x' \"y\"", "%T", "", "day 07 'x' \"y\" 21:05:03"},
        PosixCase{"%d-%m/%Y", "%T", "", "07-03/2024 21:05:03"},
        PosixCase{"%d%%%m", "%T", "", "07%03 21:05:03"},
        PosixCase{"%d%n%m%t%y", "%T", "", "07 03\t24 21:05:03"},
        PosixCase{"%d.%m.%Y%Z%C", "%T", "", "07.03.2024 21:05:03"},
        // Time formats.
        PosixCase{"%D", "%l:%M:%S %p", "", "03/07/24 9:05:03 PM"},
        PosixCase{"%D", "%p %I:%M:%S", "", "03/07/24 PM 09:05:03"},
        PosixCase{"%D", "%k.%M.%S", "", "03/07/24 21.05.03"},
        PosixCase{"%D", "%H%M%S", "", "03/07/24 210503"},
        PosixCase{"%D", "%H h %M", "", "03/07/24 21:05:03"},
        PosixCase{"%D", "%r", "", "03/07/24 09:05:03 PM"},
        PosixCase{"%D", "%r", "%p %l:%M:%S", "03/07/24 PM 9:05:03"},
        PosixCase{"%D", "%r", "%r", "03/07/24 09:05:03 PM"},
        PosixCase{"%D", "", "%I.%M.%S %p", "03/07/24 09.05.03 PM"}),
    FSW_CASE_NAMES(row.expected));

TEST(PosixConventions, MarkerPlaceComesFromTheTwelveHourFormat) {
  // t_fmt decides the 24-hour clock, but the marker's place comes from t_fmt_ampm alone.
  const TimeConventions conv =
      ConventionsFromPosix(Items("%D", "%H:%M:%S", "%p %I:%M:%S"));
  EXPECT_TRUE(conv.Clock24);
  EXPECT_TRUE(conv.MarkerFirst);
  const TimeConventions after =
      ConventionsFromPosix(Items("%D", "%H:%M:%S", "%I:%M:%S %p"));
  EXPECT_FALSE(after.MarkerFirst);
}

TEST(PosixConventions, MissingItemsKeepFallbacks) {
  // Month and day arrays count from 0, so mon[2] is March and abday[4] is Thursday. Only those two
  // names change; every other name and setting keeps its fallback.
  PosixLocaleItems items;
  items.mon[2] = "m\xC3\xA4rz";
  items.abday[4] = "do";
  const TimeConventions conv = ConventionsFromPosix(items);
  const TimeConventions fallback;
  EXPECT_EQ(conv.DatePattern, fallback.DatePattern);
  EXPECT_EQ(conv.DateMark, fallback.DateMark);
  EXPECT_EQ(conv.TimeMark, fallback.TimeMark);
  EXPECT_EQ(conv.Clock24, fallback.Clock24);
  EXPECT_EQ(conv.HourTwoDigits, fallback.HourTwoDigits);
  EXPECT_EQ(conv.MarkerFirst, fallback.MarkerFirst);
  EXPECT_EQ(conv.AmText, "am");
  EXPECT_EQ(conv.PmText, "pm");
  EXPECT_EQ(conv.LongMonthNames[2], "m\xC3\xA4rz");
  EXPECT_EQ(conv.LongMonthNames[3], "April");
  EXPECT_EQ(conv.ShortMonthNames[2], "Mar");
  EXPECT_EQ(conv.ShortDayNames[4], "do");
  EXPECT_EQ(conv.LongDayNames[4], "Thursday");
  EXPECT_EQ(FormatDateTime(conv, kEvening), "3/7/24 9:05:03 pm");
}

// --- Conventions from Windows locale items -------------------------------

Win32LocaleItems::Item Given(const char* value) { return {value, true}; }

TEST(ConventionsFromWin32, NoItemsGiveTheFallbacks) {
  // No item given yields the same fallback text as empty POSIX items.
  const TimeConventions conv =
      ConventionsFromWin32(Win32LocaleItems{}, CodePage{});
  EXPECT_EQ(FormatDateTime(conv, kEvening), "3/7/24 9:05:03 pm");
}

TEST(ConventionsFromWin32, ItemsShapeTheText) {
  struct Case {
    const char *date, *date_mark, *time_mark, *clock24, *zero, *first;
    const char* expected;
  } cases[] = {
      {"yyyy/MM/dd", "/", ":", "1", "0", "0", "2024/03/07 21:05:03"},
      {"dd.MM.yyyy", ".", ":", "1", "1", "0", "07.03.2024 21:05:03"},
      {"M/d/yyyy", "/", ":", "0", "0", "0", "3/7/2024 9:05:03 PM"},
      {"yyyy/M/d", "/", ":", "0", "1", "1", "2024/3/7 PM 09:05:03"},
      // Two-byte separators give way to the fallbacks; empty ones to nothing.
      {"M/d/yy", "--", "::", "1", "0", "0", "3/7/24 21:05:03"},
      {"M/d/yy", "", "", "1", "0", "0", "3724 210503"},
      // A numeric item that is no number counts as 0.
      {"M/d/yy", "/", ":", "x1", "yes", "1", "3/7/24 PM 9:05:03"},
  };
  // Given marks each item as present. AM and PM are fixed, so only the six items of each row vary.
  for (const Case& c : cases) {
    Win32LocaleItems items;
    items.short_date = Given(c.date);
    items.date_mark = Given(c.date_mark);
    items.time_mark = Given(c.time_mark);
    items.clock24 = Given(c.clock24);
    items.hour_zero = Given(c.zero);
    items.marker_first = Given(c.first);
    items.am = Given("AM");
    items.pm = Given("PM");
    EXPECT_EQ(FormatDateTime(ConventionsFromWin32(items, CodePage{}), kEvening),
              c.expected)
        << c.date;
  }
}

// Era letters go only when east_asian is set and the calendar type is "1" or empty. Otherwise "gg"
// stays and prints literally before the year.
TEST(ConventionsFromWin32, EraLettersGoOnlyForEastAsiaWithoutEras) {
  struct Case {
    bool east_asian;
    const char* calendar;
    const char* expected;
  } cases[] = {
      {true, "1", "2024/03/07"},    {true, "", "2024/03/07"},
      {true, "3", "gg2024/03/07"},  {true, "5", "gg2024/03/07"},
      {false, "1", "gg2024/03/07"},
  };
  for (const Case& c : cases) {
    Win32LocaleItems items;
    items.short_date = Given("ggyyyy/MM/dd");
    items.calendar_type = Given(c.calendar);
    items.east_asian = c.east_asian;
    // Code page 932 is passed, so era-letter removal works on its two-byte rules.
    const TimeConventions conv = ConventionsFromWin32(items, Cp932());
    EXPECT_EQ(FormatDateTime(conv, LocalDateTime{2024, 3, 7, 0, 0, 0, 0}),
              c.expected)
        << c.east_asian << " " << c.calendar;
  }
}

TEST(ConventionsFromWin32, NamesFromSundayOn) {
  // Name arrays start at Sunday, so days[4] is Thursday and months[2] is March. An empty short
  // month name keeps the fallback "Mar".
  Win32LocaleItems items;
  items.short_date = Given("dddd ddd mmmm mmm");
  items.days[4] = Given("Donnerstag");
  items.short_days[4] = Given("Do");
  items.months[2] = Given("M\xE4rz");
  items.short_months[2] = Given("");  // empty: the fallback stays
  const TimeConventions conv = ConventionsFromWin32(items, CodePage{});
  EXPECT_EQ(FormatDateTime(conv, LocalDateTime{2024, 3, 7, 0, 0, 0, 0}),
            "Donnerstag Do M\xE4rz Mar");
}

}  // namespace
}  // namespace fsw
