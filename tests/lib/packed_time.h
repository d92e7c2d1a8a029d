// File times for the tests' folders, written as calendar fields.
#pragma once

#include <cstdint>

#include "base/types.h"
#include "base/calendar.h"

namespace fsw {

// Packs a local time (whole seconds, even) the MS-DOS way.
inline std::uint32_t PackTime(const LocalDateTime& t) {
  return PackDosFields(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// The packed time of a local date and time, as a file's time is kept.
inline std::uint32_t At(int y, int mo, int d, int h = 0, int mi = 0,
                        int s = 0) {
  return PackTime(LocalDateTime{y, mo, d, h, mi, s, 0});
}

}  // namespace fsw
