// Date-time text of clock readings.
#include "log/date_time_text.h"
#include "lib/code_pages.h"
#include "lib/case_names.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace fsw {
namespace {

// Fills every field of a reading by hand, milliseconds defaulting to 0, so each case states only
// the calendar fields it tests.
LocalDateTime At(int year, int month, int day, int hour, int minute, int second,
                 int ms = 0) {
  LocalDateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.millisecond = ms;
  return t;
}

// A Thursday evening with 750 ms: every row that formats it shows seconds only, so the
// milliseconds never reach the text.
const LocalDateTime kEvening = At(2024, 3, 7, 21, 5, 3, 750);

// --- With the fallback conventions -------------------------------------

struct ReadingCase {
  LocalDateTime t;
  const char* expected;
};

// Default TimeConventions, as the rows show: m/d/yy, a 12-hour clock with an unpadded hour, ':'
// between fields and lowercase "am"/"pm" after a blank.
class FallbackText : public testing::TestWithParam<ReadingCase> {};

TEST_P(FallbackText, Formats) {
  EXPECT_EQ(FormatDateTime(TimeConventions{}, GetParam().t),
            GetParam().expected);
}

// FSW_CASE_NAMES turns each expected text into the case's name, e.g. "3/7/24 9:05:03 pm" as
// 3_7_24_9_05_03_pm, so a failure names its row.
INSTANTIATE_TEST_SUITE_P(
    Readings, FallbackText,
    testing::Values(
        ReadingCase{kEvening, "3/7/24 9:05:03 pm"},
        // The first second after midnight shows the date alone.
        ReadingCase{At(2024, 3, 8, 0, 0, 0, 500), "3/8/24"},
        ReadingCase{At(2024, 3, 8, 0, 0, 0, 999), "3/8/24"},
        ReadingCase{At(2024, 3, 8, 0, 0, 1), "3/8/24 12:00:01 am"},
        ReadingCase{At(2024, 3, 8, 0, 30, 0), "3/8/24 12:30:00 am"},
        ReadingCase{At(2024, 3, 8, 11, 59, 59, 999), "3/8/24 11:59:59 am"},
        ReadingCase{At(2024, 3, 8, 12, 0, 0), "3/8/24 12:00:00 pm"},
        ReadingCase{At(2024, 3, 8, 13, 0, 0), "3/8/24 1:00:00 pm"},
        ReadingCase{At(2024, 12, 31, 23, 59, 59), "12/31/24 11:59:59 pm"},
        ReadingCase{At(2009, 1, 5, 0, 0, 0), "1/5/09"},
        ReadingCase{At(2000, 1, 5, 0, 0, 0), "1/5/00"}),
    FSW_CASE_NAMES(row.expected));

// --- Date pattern letters -----------------------------------------------

struct PatternCase {
  const char* pattern;
  LocalDateTime t;
  const char* expected;
};

// Only the date pattern changes; the rows use a midnight reading, so no time part is appended.
class DatePatternText : public testing::TestWithParam<PatternCase> {};

TEST_P(DatePatternText, Formats) {
  TimeConventions conv;
  conv.DatePattern = GetParam().pattern;
  EXPECT_EQ(FormatDateTime(conv, GetParam().t), GetParam().expected);
}

// 2024-03-07 00:00:00, a Thursday in March; being midnight, its text is the date pattern alone.
const LocalDateTime kMidnight = At(2024, 3, 7, 0, 0, 0);

// As these rows show, letters match in either case, runs past four take the longest form, y or yy
// gives two digits and longer runs give four, zero-padded but never cut (12345 stays whole); the
// empty pattern leaves only the time part, its leading blank included.
INSTANTIATE_TEST_SUITE_P(
    Letters, DatePatternText,
    testing::Values(
        PatternCase{"d dd m mm", At(2024, 3, 7, 0, 0, 0), "7 07 3 03"},
        PatternCase{"d dd m mm", At(2024, 11, 23, 0, 0, 0), "23 23 11 11"},
        PatternCase{"ddd dddd mmm mmmm", kMidnight, "Thu Thursday Mar March"},
        PatternCase{"DdD MMMm", kMidnight, "Thu March"},
        PatternCase{"ddddd mmmmmm", kMidnight, "Thursday March"},
        PatternCase{"y yy yyy yyyy yyyyy", kMidnight, "24 24 2024 2024 2024"},
        PatternCase{"Y/YYYY", At(2009, 1, 5, 0, 0, 0), "09/2009"},
        PatternCase{"yy yyyy", At(5, 1, 1, 0, 0, 0), "05 0005"},
        PatternCase{"yyyy", At(12345, 1, 1, 0, 0, 0), "12345"},
        PatternCase{"yyyy/MM/dd", kMidnight, "2024/03/07"},
        // Quotes keep pattern letters literal.
        PatternCase{"'day' d \"of\" mmmm", kMidnight, "day 7 of March"},
        PatternCase{"d'\"'m\"'\"y", kMidnight, "7\"3'24"},
        PatternCase{"d 'unclosed mm", kMidnight, "7 unclosed mm"},
        PatternCase{"''d\"\"", kMidnight, "7"},
        // Anything else stands for itself, multi-byte text included.
        PatternCase{"d.m.y, h:n-s", kMidnight, "7.3.24, h:n-s"},
        PatternCase{"yyyy\xE5\xB9\xB4mm\xE6\x9C\x88"
                    "dd\xE6\x97\xA5",
                    kMidnight,
                    "2024\xE5\xB9\xB4"
                    "03\xE6\x9C\x88"
                    "07\xE6\x97\xA5"},
        PatternCase{"", kEvening, " 9:05:03 pm"}),
    FSW_CASE_NAMES(row.expected));

// The mark replaces each '/' of the pattern; an empty mark drops the slashes, so "m/d/yy" gives 3,
// 7, 24 run together.
TEST(DateMark, StandsForEverySlash) {
  TimeConventions conv;
  conv.DatePattern = "dd/mm/yyyy";
  conv.DateMark = ".";
  EXPECT_EQ(FormatDateTime(conv, kMidnight), "07.03.2024");
  conv.DateMark = "";
  conv.DatePattern = "m/d/yy";
  EXPECT_EQ(FormatDateTime(conv, kMidnight), "3724");
}

// Dates around the epoch, leap days and each century rule (1900 and 2100 not leap, 1600 and 2000
// leap), and the first and last day of years 1 to 9999.
TEST(WeekDayNames, FollowTheCalendar) {
  struct Case {
    LocalDateTime t;
    const char* name;
  } cases[] = {
      {At(1970, 1, 1, 0, 0, 0), "Thursday"},
      {At(2000, 1, 1, 0, 0, 0), "Saturday"},
      {At(2000, 2, 29, 0, 0, 0), "Tuesday"},
      {At(1900, 2, 28, 0, 0, 0), "Wednesday"},
      {At(2100, 3, 1, 0, 0, 0), "Monday"},
      {At(1600, 3, 1, 0, 0, 0), "Wednesday"},
      {At(1, 1, 1, 0, 0, 0), "Monday"},
      {At(9999, 12, 31, 0, 0, 0), "Friday"},
  };
  TimeConventions conv;
  conv.DatePattern = "dddd";
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDateTime(conv, c.t), c.name)
        << c.t.year << "-" << c.t.month;
  }
}

// Index 4 of the day arrays is Thursday and index 2 of the month arrays is March, so days count
// from Sunday at 0 and months from January at 0.
TEST(HostNames, TakeThePlaceOfTheFallbacks) {
  TimeConventions conv;
  conv.DatePattern = "ddd dddd mmm mmmm";
  conv.ShortDayNames[4] = "Do";
  conv.LongDayNames[4] = "Donnerstag";
  conv.ShortMonthNames[2] = "Mrz";
  conv.LongMonthNames[2] = "M\xC3\xA4rz";
  EXPECT_EQ(FormatDateTime(conv, kMidnight), "Do Donnerstag Mrz M\xC3\xA4rz");
}

// Year -1 gives "99" for yy and "-0001" for yyyy; INT_MAX gives 47 (2147483647 mod 100) and its
// digits in full; INT_MIN must not fault, whatever its text.
TEST(OddYears, FormatWithoutFault) {
  TimeConventions conv;
  conv.DatePattern = "yy yyyy dddd mmmm";
  EXPECT_EQ(FormatDateTime(conv, At(-1, 1, 1, 0, 0, 0)).substr(0, 9),
            "99 -0001 ");
  EXPECT_FALSE(FormatDateTime(conv, At(INT_MAX, 12, 31, 0, 0, 0)).empty());
  EXPECT_FALSE(FormatDateTime(conv, At(INT_MIN, 1, 1, 0, 0, 0)).empty());
  EXPECT_EQ(FormatDateTime(conv, At(INT_MAX, 1, 1, 0, 0, 0)).substr(0, 14),
            "47 2147483647 ");
}

// --- Time part ----------------------------------------------------------

struct TimeCase {
  bool clock24, two_digits, marker_first;
  const char* time_mark;
  LocalDateTime t;
  const char* expected;
};

class TimePartText : public testing::TestWithParam<TimeCase> {};

// "yyyy/MM/dd" holds no time letters, so everything after the date comes from the time part that
// the four conventions shape.
TEST_P(TimePartText, Formats) {
  const TimeCase& c = GetParam();
  TimeConventions conv;
  conv.DatePattern = "yyyy/MM/dd";
  conv.Clock24 = c.clock24;
  conv.HourTwoDigits = c.two_digits;
  conv.MarkerFirst = c.marker_first;
  conv.TimeMark = c.time_mark;
  conv.AmText = "AM";
  conv.PmText = "PM";
  EXPECT_EQ(FormatDateTime(conv, c.t), c.expected);
}

// Rows cover the padded and unpadded hour, a marker ignored on the 24-hour clock, midnight shown
// as 12 on the 12-hour clock, a '.' mark, and an empty mark that joins hour, minute and second.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TimePartText,
    testing::Values(
        TimeCase{true, false, false, ":", kEvening, "2024/03/07 21:05:03"},
        TimeCase{true, false, false, ":", At(2024, 3, 7, 7, 5, 3),
                 "2024/03/07 7:05:03"},
        TimeCase{true, true, false, ":", At(2024, 3, 7, 7, 5, 3),
                 "2024/03/07 07:05:03"},
        // The marker belongs to the 12-hour clock only.
        TimeCase{true, true, true, ":", At(2024, 3, 7, 0, 0, 9),
                 "2024/03/07 00:00:09"},
        TimeCase{false, true, false, ":", kEvening, "2024/03/07 09:05:03 PM"},
        TimeCase{false, false, true, ":", kEvening, "2024/03/07 PM 9:05:03"},
        TimeCase{false, true, true, ":", At(2024, 3, 7, 0, 1, 0),
                 "2024/03/07 AM 12:01:00"},
        TimeCase{false, false, false, ".", At(2024, 3, 7, 10, 0, 0),
                 "2024/03/07 10.00.00 AM"},
        TimeCase{true, true, false, "", kEvening, "2024/03/07 210503"}),
    FSW_CASE_NAMES(row.expected));

// --- Length cut ----------------------------------------------------------

TEST(LengthCut, StopsAt256Bytes) {
  // 300 literal bytes are cut to 256; with 250 the time part " 9:05:03 pm" keeps only its first 6
  // bytes, " 9:05:".
  TimeConventions conv;
  conv.DatePattern = std::string(300, 'x');
  EXPECT_EQ(FormatDateTime(conv, kEvening), std::string(256, 'x'));

  // The cut falls inside the time part as well.
  conv.DatePattern = std::string(250, 'x');
  EXPECT_EQ(FormatDateTime(conv, kEvening), std::string(250, 'x') + " 9:05:");

  conv.DatePattern = std::string(100, 'x');
  EXPECT_EQ(FormatDateTime(conv, kEvening),
            std::string(100, 'x') + " 9:05:03 pm");

  // Quoted text counts toward the cut too: 100 x's leave room for 156 of the 300 q's.
  conv.DatePattern =
      std::string(100, 'x') + "\"" + std::string(300, 'q') + "\"";
  EXPECT_EQ(FormatDateTime(conv, kMidnight),
            std::string(100, 'x') + std::string(156, 'q'));

  conv.DatePattern = "";
  // Each repetition gives "March Thursday ", 15 bytes; 40 of them make 600, cut to 256.
  for (int i = 0; i < 40; ++i) conv.DatePattern += "mmmm dddd ";
  EXPECT_EQ(FormatDateTime(conv, kMidnight).size(), 256u);
}

// --- Double-byte characters in the pattern -------------------------------

// Code page 932: 0x81-0x9F and 0xE0-0xFC begin a two-byte character.
CodePage Cp932() { return ShiftJis(); }

struct WidePatternCase {
  const char* pattern;
  const char* expected;  // at 2024-03-07 00:00:00
};

class DoubleBytePattern : public testing::TestWithParam<WidePatternCase> {};

// ヅ (83 64), ノ (83 6D), ペ (83 79) and ト (83 67) end in the bytes of d, m,
// y and g; as characters of the code page they are literals.
TEST_P(DoubleBytePattern, SecondBytesAreNoLetters) {
  // With a code page set, each lead byte takes the byte after it as one literal character, so a
  // second byte is never read as a letter or a quote.
  TimeConventions conv;
  conv.PatternCodePage = Cp932();
  conv.DatePattern = GetParam().pattern;
  EXPECT_EQ(FormatDateTime(conv, kMidnight), GetParam().expected);
}

// Names come from the patterns: bytes that are not ASCII letters or digits collapse to '_', so
// "d\x83" is named d_.
INSTANTIATE_TEST_SUITE_P(
    Cp932, DoubleBytePattern,
    testing::Values(
        WidePatternCase{"yyyy\x83\x64mm\x83\x6d",
                        "2024\x83\x64"
                        "03\x83\x6d"},
        WidePatternCase{"d\x83\x79\x83\x67", "7\x83\x79\x83\x67"},
        // A lead byte takes the byte after it whole, even a quote.
        WidePatternCase{"\x83'\x83\x6d'd",
                        "\x83\x27\x83\x6d"
                        "d"},
        // Inside quotes the second byte of a pair cannot close the text.
        WidePatternCase{"'\x81\x27x'/d", "\x81\x27x/7"},
        // A lone lead byte at the end is a character of its own.
        WidePatternCase{"d\x83", "7\x83"},
        // 年 (94 4E), 月 (8C 8E), 日 (93 FA): the Japanese short date.
        WidePatternCase{"yyyy\x94\x4eM\x8c\x8e"
                        "d\x93\xfa",
                        "2024\x94\x4e"
                        "3\x8c\x8e"
                        "7\x93\xfa"}),
    FSW_CASE_NAMES(row.pattern));

// With no code page every byte counts alone: 0x83 stays literal and the following 'd' is a day
// letter again, giving 7 twice.
TEST(DoubleBytePattern, WithoutCodePageEveryByteCounts) {
  TimeConventions conv;
  conv.DatePattern = "d\x83\x64";
  EXPECT_EQ(FormatDateTime(conv, kMidnight),
            "7\x83"
            "7");
}

}  // namespace
}  // namespace fsw
