// The calendar: civil-date arithmetic, the weekday, and the MS-DOS packing
// and unpacking of a local wall-clock time. Pure: the caller supplies the
// local time already shifted by its offset.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace fsw {

// a / b rounded towards negative infinity (b != 0). Inline: the listing
// calls it once per file.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool IsLeapYear(std::int64_t year);

// The days of a month (1-12) of the proleptic Gregorian calendar.
int DaysInMonth(std::int64_t year, int month);

// Days since 1970-01-01 of a proleptic Gregorian date (negative before it).
std::int64_t DaysSinceEpoch(std::int64_t year, int month, int day);

// 0 = Sunday, of any year; -1 when the month cannot name a date.
int WeekDay(int year, int month, int day);

struct CivilDate {
  std::int64_t year;
  int month;
  int day;
};

// The proleptic Gregorian date that lies `days` after 1970-01-01.
CivilDate DateOfEpochDay(std::int64_t days);

// Packs already valid fields: year 1980-2107, second even or not (halved).
std::uint32_t PackDosFields(int year, int month, int day, int hour, int minute,
                            int second);

// Packs a local wall-clock instant given as seconds since 1970-01-01 00:00:00
// of the local calendar plus a fraction in nanoseconds (0..999999999).
// Rounds up: a fraction to the next second, then an odd second to the next
// even one, so the packed time is never earlier than the true one. Instants
// before 1980-01-01 00:00:00 pack as that moment, those after
// 2107-12-31 23:59:58 as that moment; packing never fails.
std::uint32_t PackLocalTime(std::int64_t local_seconds, std::int64_t nanoseconds);

// Packs a local time (whole seconds, even) the MS-DOS way.
std::uint32_t PackTime(const LocalDateTime& t);

// A PackedTime read as a local date and time; raises EConvertError with the
// date message or the time message when it is not a valid one.
LocalDateTime UnpackTime(std::uint32_t packed);

// The last moment a packed time holds, 2107-12-31 23:59:58, packed.
inline constexpr std::uint32_t kLastPackedTime =
    (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;

// True when a local instant (as PackLocalTime takes it) lies after that
// last moment, so that its packed time would stand for an earlier one.
// Instants before 1980 are not told apart: they pack as 1980 and stay old.
bool IsPastPackedRange(std::int64_t local_seconds, std::int64_t nanoseconds);

}  // namespace fsw
