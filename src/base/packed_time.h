// Civil-date arithmetic and the MS-DOS packing of a local wall-clock time.
// Pure: the caller supplies the local time already shifted by its offset.
#pragma once

#include <cstdint>

namespace fsw {

// Days since 1970-01-01 of a proleptic Gregorian date (negative before it).
std::int64_t DaysSinceEpoch(std::int64_t year, int month, int day);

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

// The last moment a packed time holds, 2107-12-31 23:59:58, packed.
inline constexpr std::uint32_t kLastPackedTime =
    (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;

// True when a local instant (as PackLocalTime takes it) lies after that
// last moment, so that its packed time would stand for an earlier one.
// Instants before 1980 are not told apart: they pack as 1980 and stay old.
bool IsPastPackedRange(std::int64_t local_seconds, std::int64_t nanoseconds);

}  // namespace fsw
