// Packing of file times in the file's own local time: each instant keeps
// its own daylight-saving offset, and the per-hour offset cache never hands
// an hour's offset to the wrong side of a transition.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/calendar.h"
#include "host/posix/system-posix.h"
#include "host/temp_dir.h"

namespace fsw {
namespace {

using testing_host::BerlinZone;
using testing_host::ScopedTz;

std::int64_t Utc(int y, int mo, int d, int h, int mi, int s) {
  return DaysSinceEpoch(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

struct ZoneCase {
  const char* what;
  std::int64_t utc;
  std::int64_t nanoseconds;
  std::uint32_t expected;
};

void ExpectPacks(const ZoneCase* cases, std::size_t n) {
  // Once with a fresh cache per instant, once through one shared cache in
  // order and once in reverse, so a cached hour cannot leak into another.
  LocalOffsetCache shared, reverse;
  for (std::size_t i = 0; i < n; ++i) {
    LocalOffsetCache fresh;
    EXPECT_EQ(PackedFileTime(fresh, cases[i].utc, cases[i].nanoseconds),
              cases[i].expected)
        << cases[i].what;
    EXPECT_EQ(PackedFileTime(shared, cases[i].utc, cases[i].nanoseconds),
              cases[i].expected)
        << cases[i].what;
  }
  for (std::size_t i = n; i-- > 0;)
    EXPECT_EQ(PackedFileTime(reverse, cases[i].utc, cases[i].nanoseconds),
              cases[i].expected)
        << cases[i].what;
}

TEST(PackedFileTime, ReusesTheLastTimeOnlyForItsSecondAndFraction) {
  // A listing meets runs of files of one second, with and without a
  // fraction; an odd second rounds up either way, an even one only with a
  // fraction, so a reused value from the wrong kind would show.
  const std::int64_t even = Utc(2024, 3, 5, 10, 20, 30);
  const struct {
    std::int64_t utc, ns;
  } seq[] = {{even, 0},     {even, 1},        {even, 0}, {even, 999999999},
             {even + 1, 0}, {even + 1, 5},    {even, 0}, {even + 2, 0},
             {even + 2, 0}, {even - 7200, 0}, {even, 0}};
  LocalOffsetCache shared;
  for (const auto& c : seq) {
    LocalOffsetCache fresh;
    EXPECT_EQ(PackedFileTime(shared, c.utc, c.ns),
              PackedFileTime(fresh, c.utc, c.ns))
        << c.utc << "." << c.ns;
  }
}

TEST(PackedFileTime, EachFileKeepsItsOwnOffset) {
  ScopedTz tz(BerlinZone());
  const ZoneCase kCases[] = {
      {"summer file", Utc(2024, 7, 1, 12, 0, 0), 0,
       PackDosFields(2024, 7, 1, 14, 0, 0)},
      {"winter file", Utc(2024, 1, 15, 12, 0, 0), 0,
       PackDosFields(2024, 1, 15, 13, 0, 0)},
      {"last second before spring forward", Utc(2024, 3, 31, 0, 59, 59), 0,
       PackDosFields(2024, 3, 31, 2, 0, 0)},
      {"spring forward", Utc(2024, 3, 31, 1, 0, 0), 0,
       PackDosFields(2024, 3, 31, 3, 0, 0)},
      {"before fall back", Utc(2024, 10, 27, 0, 59, 58), 0,
       PackDosFields(2024, 10, 27, 2, 59, 58)},
      {"after fall back", Utc(2024, 10, 27, 1, 0, 0), 0,
       PackDosFields(2024, 10, 27, 2, 0, 0)},
      {"summer midnight in local time", Utc(2024, 6, 30, 21, 59, 59), 1,
       PackDosFields(2024, 7, 1, 0, 0, 0)},
  };
  ExpectPacks(kCases, std::size(kCases));
}

// A rule whose change falls in the middle of a UTC hour: the cache must not
// take that hour for uniform.
TEST(PackedFileTime, TransitionInsideAnHour) {
  ScopedTz tz("AAA-1BBB,M3.5.0/2:30,M10.5.0/3");
  const ZoneCase kCases[] = {
      {"block start", Utc(2024, 3, 31, 1, 0, 0), 0,
       PackDosFields(2024, 3, 31, 2, 0, 0)},
      {"just before", Utc(2024, 3, 31, 1, 29, 58), 0,
       PackDosFields(2024, 3, 31, 2, 29, 58)},
      {"at the change", Utc(2024, 3, 31, 1, 30, 0), 0,
       PackDosFields(2024, 3, 31, 3, 30, 0)},
      {"block end rounds up", Utc(2024, 3, 31, 1, 59, 59), 0,
       PackDosFields(2024, 3, 31, 4, 0, 0)},
  };
  ExpectPacks(kCases, std::size(kCases));
}

// Rounding happens on the local time: just before a jump at local midnight
// the file rounds to 00:00:00 of the next day, not past the jump.
TEST(PackedFileTime, RoundsAfterConvertingAcrossAMidnightJump) {
  // Standard time UTC-3; summer time starts on the first Saturday of
  // September at 24:00, i.e. on 2024-09-08 at 03:00 UTC.
  ScopedTz tz("AAA3BBB,M9.1.6/24,M4.1.6/24");
  const ZoneCase kCases[] = {
      {"half a second before the jump", Utc(2024, 9, 8, 2, 59, 59), 500000000,
       PackDosFields(2024, 9, 8, 0, 0, 0)},
      {"the jump", Utc(2024, 9, 8, 3, 0, 0), 0,
       PackDosFields(2024, 9, 8, 1, 0, 0)},
  };
  ExpectPacks(kCases, std::size(kCases));
}

// Told apart in the file's local time: an hour east of UTC the last
// packable local moment is an hour earlier in UTC.
TEST(PastPackedFileTime, InTheFilesLocalTime) {
  ScopedTz tz("CET-1");
  struct Case {
    std::int64_t utc;
    std::int64_t nanoseconds;
    bool past;
  } cases[] = {
      {Utc(2107, 12, 31, 22, 59, 58), 0, false},
      {Utc(2107, 12, 31, 22, 59, 58), 1, true},
      {Utc(2107, 12, 31, 23, 0, 0), 0, true},
      {Utc(2110, 6, 1, 0, 0, 0), 0, true},
      {INT64_MAX, 0, true},
      {Utc(2024, 3, 7, 21, 5, 3), 0, false},
      {-1, 0, false},
      {INT64_MIN, 0, false},
  };
  LocalOffsetCache cache;
  for (const Case& c : cases)
    EXPECT_EQ(PastPackedFileTime(cache, c.utc, c.nanoseconds), c.past) << c.utc;
}

TEST(PackedFileTime, ClampsOutsideThePackableYears) {
  ScopedTz tz("UTC0");
  LocalOffsetCache cache;
  EXPECT_EQ(PackedFileTime(cache, -1, 0), PackDosFields(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(PackedFileTime(cache, INT64_MAX, 0),
            PackDosFields(2107, 12, 31, 23, 59, 58));
  EXPECT_EQ(PackedFileTime(cache, INT64_MIN, 0),
            PackDosFields(1980, 1, 1, 0, 0, 0));
}

}  // namespace
}  // namespace fsw
