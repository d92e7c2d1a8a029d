// Local-time offsets of file times, cached per hour, and the packing of a
// file's last-write time.
#include <time.h>

#include <cstdint>

#include "base/calendar.h"
#include "host/system-posix.h"

namespace fsw {

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::size_t kSlots = 4096;  // distinct hours remembered per listing

// Past this a time_t is far outside what can be packed, and the offset no
// longer matters: the time clamps either way.
constexpr std::int64_t kFar = std::int64_t{1} << 40;

std::int64_t OffsetOf(std::int64_t utc_seconds) {
  const time_t t = static_cast<time_t>(utc_seconds);
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr) return 0;
  return tm.tm_gmtoff;
}

}  // namespace

std::int64_t LocalOffsetCache::OffsetAt(std::int64_t utc_seconds) {
  if (slots_.empty()) slots_.resize(kSlots);
  const std::int64_t hour = FloorDiv(utc_seconds, kHour);
  Slot& slot = slots_[static_cast<std::uint64_t>(hour) % kSlots];
  if (slot.hour != hour) {
    const std::int64_t start = hour * kHour;
    slot.hour = hour;
    slot.offset = OffsetOf(start);
    slot.uniform = OffsetOf(start + kHour - 1) == slot.offset;
  }
  return slot.uniform ? slot.offset : OffsetOf(utc_seconds);
}

std::uint32_t PackedFileTime(LocalOffsetCache& cache, std::int64_t seconds,
                             std::int64_t nanoseconds) {
  if (seconds > kFar) return PackLocalTime(kFar, 0);
  if (seconds < -kFar) return PackLocalTime(-kFar, 0);
  LocalOffsetCache::LastPacked& last = cache.last;
  const bool fraction = nanoseconds > 0;
  if (seconds != last.seconds || fraction != last.fraction) {
    last.packed = PackLocalTime(seconds + cache.OffsetAt(seconds), nanoseconds);
    last.seconds = seconds;
    last.fraction = fraction;
  }
  return last.packed;
}

}  // namespace fsw

namespace fsw {

bool PastPackedFileTime(LocalOffsetCache& cache, std::int64_t seconds,
                        std::int64_t nanoseconds) {
  if (seconds > kFar) return true;
  if (seconds < -kFar) return false;
  return IsPastPackedRange(seconds + cache.OffsetAt(seconds), nanoseconds);
}

}  // namespace fsw
