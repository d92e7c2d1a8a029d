// The calendar: civil-date arithmetic, the weekday, and the MS-DOS packing
// and unpacking of a local wall-clock time. Pure: the caller supplies the
// local time already shifted by its offset.
#pragma once

#include <cstdint>

#include "base/messages.h"
#include "base/types.h"

namespace fsw {

// a / b rounded towards negative infinity (b != 0). Inline: the listing
// calls it once per file.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

inline bool IsLeapYear(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The days of a month (1-12) of the proleptic Gregorian calendar.
inline int DaysInMonth(std::int64_t year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30,
                                    31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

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
std::uint32_t PackLocalTime(std::int64_t local_seconds,
                            std::int64_t nanoseconds);

// Raises EConvertError with the date message of `texts`, or else the time
// message.
[[noreturn]] void RaiseBadPackedTime(bool date, const MessageTexts& texts);

// A PackedTime read as a local date and time; raises EConvertError with the
// date message or the time message when it is not a valid one. Inline: the
// sweep reads one per entry. No real host reaches that raise: both build
// their file times through PackLocalTime, whose every result unpacks
// (3,591,167 instants from 1975 to 2110 were tried); only a fake host's
// packed time reaches it.
inline LocalDateTime UnpackTime(std::uint32_t packed,
                                const MessageTexts& texts) {
  LocalDateTime t;
  t.year = static_cast<int>(packed >> 25) + 1980;
  t.month = static_cast<int>((packed >> 21) & 0x0F);
  t.day = static_cast<int>((packed >> 16) & 0x1F);
  t.hour = static_cast<int>((packed >> 11) & 0x1F);
  t.minute = static_cast<int>((packed >> 5) & 0x3F);
  t.second = static_cast<int>(packed & 0x1F) * 2;
  if (t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > DaysInMonth(t.year, t.month))
    RaiseBadPackedTime(true, texts);
  if (t.hour >= 24 || t.minute >= 60 || t.second >= 60)
    RaiseBadPackedTime(false, texts);
  return t;
}

// The last moment a packed time holds, 2107-12-31 23:59:58, packed.
inline constexpr std::uint32_t kLastPackedTime =
    (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;

// True when a local instant (as PackLocalTime takes it) lies after that
// last moment, so that its packed time would stand for an earlier one.
// Instants before 1980 are not told apart: they pack as 1980 and stay old.
bool IsPastPackedRange(std::int64_t local_seconds, std::int64_t nanoseconds);

}  // namespace fsw
