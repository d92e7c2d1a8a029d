// Civil-date arithmetic, the weekday, the unpacking of packed times and
// their rounding, carry and clamping.
#include "base/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "base/failure.h"
#include "lib/case_names.h"

namespace fsw {
namespace {

// Builds a local time as seconds from 1970-01-01 00:00:00, with no time zone applied, in the form
// PackLocalTime and IsPastPackedRange take; 1970-01-01 00:00:01 gives 1 and 1969-12-31 23:59:59
// gives -1.
std::int64_t LocalSeconds(int y, int mo, int d, int h, int mi, int s) {
  return DaysSinceEpoch(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

TEST(EpochDays, KnownDates) {
  EXPECT_EQ(DaysSinceEpoch(1970, 1, 1), 0);
  EXPECT_EQ(DaysSinceEpoch(1969, 12, 31), -1);
  // 2000-01-01 is 30 years of 365 days plus the 7 leap days of 1972 to 1996, which is 10957;
  // adding 31 days of January and 29 of February gives 11017.
  EXPECT_EQ(DaysSinceEpoch(2000, 3, 1), 11017);
  // Ten years plus the leap days of 1972 and 1976: 3650 + 2 = 3652.
  EXPECT_EQ(DaysSinceEpoch(1980, 1, 1), 3652);
  EXPECT_EQ(DaysSinceEpoch(2024, 2, 29) + 1, DaysSinceEpoch(2024, 3, 1));
  // 2100 is divisible by 100 but not by 400, so it has no 29 February.
  EXPECT_EQ(DaysSinceEpoch(2100, 2, 28) + 1, DaysSinceEpoch(2100, 3, 1));
}

// Checks both directions against a date counter kept here by hand, so a fault shared by
// DaysSinceEpoch and DateOfEpochDay cannot hide itself.
TEST(EpochDays, RoundTripsEveryDayOfSeveralCenturies) {
  int y = 1600, m = 1, d = 1;
  const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Runs from 1600-01-01 and stops once the counter's year reaches 2200, so the last day checked
  // is 2199-12-31, which spans the century rules of 1700, 1800, 1900, 2000 and 2100.
  for (std::int64_t n = DaysSinceEpoch(1600, 1, 1); y < 2200; ++n) {
    const CivilDate c = DateOfEpochDay(n);
    ASSERT_EQ(c.year, y) << n;
    ASSERT_EQ(c.month, m) << n;
    ASSERT_EQ(c.day, d) << n;
    ASSERT_EQ(DaysSinceEpoch(y, m, d), n);
    // The Gregorian rule is written out here instead of calling DaysInMonth, keeping the counter
    // independent of the code under test.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int last = kMonthDays[m - 1] + (m == 2 && leap ? 1 : 0);
    if (++d > last) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
}

struct PackCase {
  const char* what;
  std::int64_t local_seconds;
  std::int64_t nanoseconds;
  std::uint32_t expected;
};

class PackLocalTimeTest : public ::testing::TestWithParam<PackCase> {};

// An even second with no fraction packs as it is. Any other time goes up to the next even second:
// 21:05:03 becomes 21:05:04, 21:05:02 plus one nanosecond also becomes 21:05:04, and 23:59:58.5 on
// 31 December becomes midnight of the next year.
TEST_P(PackLocalTimeTest, Packs) {
  const PackCase& c = GetParam();
  EXPECT_EQ(PackLocalTime(c.local_seconds, c.nanoseconds), c.expected)
      << c.what;
}

// Rows below 1980-01-01 00:00:00 clamp to that moment, and rows past 2107-12-31 23:59:58 clamp to
// that moment, even when the rounding alone would carry them past it.
INSTANTIATE_TEST_SUITE_P(
    Table, PackLocalTimeTest,
    ::testing::Values(
        PackCase{"even second stays", LocalSeconds(2024, 3, 7, 21, 5, 2), 0,
                 PackDosFields(2024, 3, 7, 21, 5, 2)},
        PackCase{"odd second rounds up", LocalSeconds(2024, 3, 7, 21, 5, 3), 0,
                 PackDosFields(2024, 3, 7, 21, 5, 4)},
        PackCase{"fraction on even second rounds up to next even",
                 LocalSeconds(2024, 3, 7, 21, 5, 2), 1,
                 PackDosFields(2024, 3, 7, 21, 5, 4)},
        PackCase{"fraction on odd second", LocalSeconds(2024, 3, 7, 21, 5, 3),
                 999999999, PackDosFields(2024, 3, 7, 21, 5, 4)},
        PackCase{"midnight exactly", LocalSeconds(2024, 3, 7, 0, 0, 0), 0,
                 PackDosFields(2024, 3, 7, 0, 0, 0)},
        PackCase{"carry into the next minute",
                 LocalSeconds(2024, 3, 7, 21, 5, 59), 0,
                 PackDosFields(2024, 3, 7, 21, 6, 0)},
        PackCase{"carry into the next day",
                 LocalSeconds(2024, 3, 7, 23, 59, 59), 0,
                 PackDosFields(2024, 3, 8, 0, 0, 0)},
        PackCase{"carry into a leap day", LocalSeconds(2024, 2, 28, 23, 59, 59),
                 0, PackDosFields(2024, 2, 29, 0, 0, 0)},
        PackCase{"carry past a non-leap February",
                 LocalSeconds(2023, 2, 28, 23, 59, 59), 0,
                 PackDosFields(2023, 3, 1, 0, 0, 0)},
        PackCase{"23:59:59.5 on 31 Dec is next year",
                 LocalSeconds(2023, 12, 31, 23, 59, 59), 500000000,
                 PackDosFields(2024, 1, 1, 0, 0, 0)},
        PackCase{"23:59:58.5 on 31 Dec too",
                 LocalSeconds(2023, 12, 31, 23, 59, 58), 500000000,
                 PackDosFields(2024, 1, 1, 0, 0, 0)},
        PackCase{"first moment of 1980", LocalSeconds(1980, 1, 1, 0, 0, 0), 0,
                 PackDosFields(1980, 1, 1, 0, 0, 0)},
        PackCase{"before 1980 clamps", LocalSeconds(1979, 12, 31, 23, 59, 59),
                 0, PackDosFields(1980, 1, 1, 0, 0, 0)},
        PackCase{"the epoch clamps", 0, 0, PackDosFields(1980, 1, 1, 0, 0, 0)},
        PackCase{"far past clamps", -(std::int64_t{1} << 40), 0,
                 PackDosFields(1980, 1, 1, 0, 0, 0)},
        PackCase{"last packable moment", LocalSeconds(2107, 12, 31, 23, 59, 58),
                 0, PackDosFields(2107, 12, 31, 23, 59, 58)},
        PackCase{"just after it clamps", LocalSeconds(2107, 12, 31, 23, 59, 58),
                 1, PackDosFields(2107, 12, 31, 23, 59, 58)},
        PackCase{"2108 clamps", LocalSeconds(2108, 6, 1, 0, 0, 0), 0,
                 PackDosFields(2107, 12, 31, 23, 59, 58)},
        PackCase{"far future clamps", INT64_MAX, 999999999,
                 PackDosFields(2107, 12, 31, 23, 59, 58)}),
    FSW_CASE_NAMES(row.what));

// Past the last packable moment a time packs as that moment but is told
// apart; everything up to it, and everything before 1980, is not.
TEST(IsPastPackedRange, OnlyAfterTheLastPackableMoment) {
  // This is the latest time the packed form can hold. One nanosecond later already packs as the
  // same value, as the third row shows.
  const std::int64_t last = LocalSeconds(2107, 12, 31, 23, 59, 58);
  struct Case {
    std::int64_t seconds;
    std::int64_t nanoseconds;
    bool past;
  } cases[] = {
      {last, 0, false},
      {last - 1, 999999999, false},  // rounds up onto the last moment itself
      {last, 1, true},
      {last + 1, 0, true},
      {LocalSeconds(2108, 1, 1, 0, 0, 0), 0, true},
      {LocalSeconds(2110, 6, 1, 12, 0, 0), 0, true},
      {INT64_MAX, 999999999, true},
      {LocalSeconds(2024, 3, 7, 21, 5, 3), 0, false},
      {LocalSeconds(1979, 12, 31, 23, 59, 59), 0, false},
      {INT64_MIN, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsPastPackedRange(c.seconds, c.nanoseconds), c.past)
        << c.seconds << "." << c.nanoseconds;
  // A time past the range packs as kLastPackedTime, the same value as the last moment itself, so
  // only IsPastPackedRange can tell the two apart.
  EXPECT_EQ(PackLocalTime(last + 1, 0), kLastPackedTime);
}

// The year is stored as its offset from 1980 in the top bits and the seconds are stored halved, so
// 2 seconds is stored as 1.
TEST(PackDosFields, BitLayout) {
  // 2024-03-07 21:05:02: year 44, month 3, day 7; hour 21, minute 5, 1.
  EXPECT_EQ(PackDosFields(2024, 3, 7, 21, 5, 2), (44u << 25) | (3u << 21) |
                                                     (7u << 16) | (21u << 11) |
                                                     (5u << 5) | 1u);
  // Year 127 << 25, month 12 << 21, day 31 << 16, hour 23 << 11, minute 59 << 5 and 29
  // half-seconds add up to 0xFF9FBF7D.
  EXPECT_EQ(PackDosFields(2107, 12, 31, 23, 59, 58), 0xFF9FBF7Du);
  EXPECT_EQ(kLastPackedTime, 0xFF9FBF7Du);
  // Year offset 0, month 1 << 21 (0x200000) and day 1 << 16 (0x10000) give 0x210000.
  EXPECT_EQ(PackDosFields(1980, 1, 1, 0, 0, 0), 0x00210000u);
}

TEST(WeekDay, FollowsTheDayCount) {
  // The day numbers run from 0 for Sunday, so 1970-01-01, a Thursday, is 4 and 2000-01-01, a
  // Saturday, is 6. A month outside 1 to 12 gives -1.
  EXPECT_EQ(WeekDay(1970, 1, 1), 4);
  EXPECT_EQ(WeekDay(2024, 2, 29), 4);
  EXPECT_EQ(WeekDay(2000, 1, 1), 6);
  EXPECT_EQ(WeekDay(1, 1, 1), 1);
  EXPECT_EQ(WeekDay(2024, 0, 1), -1);
  EXPECT_EQ(WeekDay(2024, 13, 1), -1);
  // Every day one on from the last, across leap days and year zero.
  int last = WeekDay(-401, 1, 1);
  // The years -401 to 401 include year 0 and negative years, where the leap rule must still hold;
  // the modulo wraps Saturday's 6 back to 0.
  for (int y = -401; y < 402; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= DaysInMonth(y, m); ++d) {
        // The first day is skipped because it is already held in last.
        if (y == -401 && m == 1 && d == 1) continue;
        const int wd = WeekDay(y, m, d);
        ASSERT_EQ(wd, (last + 1) % 7) << y << '-' << m << '-' << d;
        last = wd;
      }
    }
  }
}

TEST(DaysInMonth, LeapYears) {
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(2100, 2), 28);
  // 2000 is divisible by 400, so it is a leap year despite being a century.
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DaysInMonth(2024, 4), 30);
  EXPECT_EQ(DaysInMonth(2024, 12), 31);
}

struct UnpackCase {
  std::uint32_t packed;
  const char* message;  // nullptr: valid
};

// A value with bad date fields and bad time fields together, such as month 13 with hour 24, must
// get the date message, which shows that the date fields are checked first.
TEST(UnpackTime, DateTestedBeforeTime) {
  const char* kDate = "日付に変換できない値が渡されました";
  const char* kTime = "時刻に変換できない値が渡されました";
  // The last argument is already halved, so 29 means 58 seconds and 30 means 60 seconds, which is
  // out of range.
  auto pack = [](unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi,
                 unsigned s2) {
    return ((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) |
           s2;
  };
  const UnpackCase cases[] = {
      {pack(2024, 2, 29, 23, 59, 29), nullptr},
      {pack(2023, 2, 29, 0, 0, 0), kDate},
      {pack(2100, 2, 29, 0, 0, 0), kDate},
      {pack(2000, 2, 29, 0, 0, 0), nullptr},
      {pack(2024, 0, 1, 0, 0, 0), kDate},
      {pack(2024, 13, 1, 0, 0, 0), kDate},
      {pack(2024, 4, 31, 0, 0, 0), kDate},
      {pack(2024, 4, 0, 0, 0, 0), kDate},
      {pack(2024, 4, 30, 24, 0, 0), kTime},
      {pack(2024, 4, 30, 0, 60, 0), kTime},
      {pack(2024, 4, 30, 0, 0, 30), kTime},
      {pack(2024, 13, 1, 24, 0, 0), kDate},
      {pack(2107, 12, 31, 23, 59, 29), nullptr},
      {0, kDate},
  };
  // A valid row must not throw. Any other row must throw a JobFailure of kind kConvertError whose
  // text equals its expected message exactly, as taken from kUtf8Messages.
  for (const auto& c : cases) {
    if (c.message == nullptr) {
      EXPECT_NO_THROW(UnpackTime(c.packed, kUtf8Messages))
          << std::hex << c.packed;
      continue;
    }
    try {
      UnpackTime(c.packed, kUtf8Messages);
      ADD_FAILURE() << "no failure for " << std::hex << c.packed;
    } catch (const JobFailure& f) {
      EXPECT_EQ(f.kind, FailureKind::kConvertError);
      EXPECT_EQ(f.message, c.message) << std::hex << c.packed;
    }
  }
}

}  // namespace
}  // namespace fsw
