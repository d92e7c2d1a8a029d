// The calendar: civil-date arithmetic, the weekday and the MS-DOS packing.
#include "base/calendar.h"

#include "base/failure.h"
#include "base/messages.h"

namespace fsw {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

}  // namespace

// Counts in 400-year eras starting on 1 March, so the leap day is the last
// day of each era-year and needs no special case.
std::int64_t DaysSinceEpoch(std::int64_t year, int month, int day) {
  const std::int64_t y = month <= 2 ? year - 1 : year;
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (month + 9) % 12;  // March is 0
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Counts the days on the proleptic Gregorian calendar, so any year works.
int WeekDay(int year, int month, int day) {
  if (month < 1 || month > 12) return -1;
  // 1970-01-01 was a Thursday.
  const std::int64_t days = DaysSinceEpoch(year, month, day);
  return static_cast<int>(days - FloorDiv(days + 4, 7) * 7 + 4);
}

CivilDate DateOfEpochDay(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe =
      (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return CivilDate{year, month, day};
}

std::uint32_t PackDosFields(int year, int month, int day, int hour, int minute,
                            int second) {
  const std::uint32_t date = (static_cast<std::uint32_t>(year - 1980) << 9) |
                             (static_cast<std::uint32_t>(month) << 5) |
                             static_cast<std::uint32_t>(day);
  const std::uint32_t time = (static_cast<std::uint32_t>(hour) << 11) |
                             (static_cast<std::uint32_t>(minute) << 5) |
                             static_cast<std::uint32_t>(second / 2);
  return (date << 16) | time;
}

void RaiseBadPackedTime(bool date, const MessageTexts& texts) {
  RaiseFailure(FailureKind::kConvertError,
               date ? texts.bad_date : texts.bad_time);
}

namespace {

const std::int64_t kLatest =
    DaysSinceEpoch(2107, 12, 31) * kSecondsPerDay + 23 * 3600 + 59 * 60 + 58;

}  // namespace

bool IsPastPackedRange(std::int64_t local_seconds, std::int64_t nanoseconds) {
  return local_seconds > kLatest ||
         (local_seconds == kLatest && nanoseconds > 0);
}

std::uint32_t PackLocalTime(std::int64_t local_seconds,
                            std::int64_t nanoseconds) {
  static const std::int64_t kEarliest =
      DaysSinceEpoch(1980, 1, 1) * kSecondsPerDay;

  // Rounding up keeps a file at or before the cutoff exactly when its true
  // time is; the carry may roll over into the next day, month or year.
  std::int64_t s = local_seconds;
  if (s >= kLatest) s = kLatest;  // also keeps the steps below from overflowing
  if (nanoseconds > 0) ++s;
  if (FloorDiv(s, 2) * 2 != s) ++s;
  if (s < kEarliest) s = kEarliest;
  if (s > kLatest) s = kLatest;

  const std::int64_t days = FloorDiv(s, kSecondsPerDay);
  const std::int64_t in_day = s - days * kSecondsPerDay;
  const CivilDate date = DateOfEpochDay(days);
  return PackDosFields(static_cast<int>(date.year), date.month, date.day,
                       static_cast<int>(in_day / 3600),
                       static_cast<int>(in_day / 60 % 60),
                       static_cast<int>(in_day % 60));
}

}  // namespace fsw
