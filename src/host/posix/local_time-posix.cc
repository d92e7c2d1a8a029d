// Local-time offsets of file times, cached per hour, and the packing of a
// file's last-write time.
#include <time.h>

#include <cstdint>

#include "base/calendar.h"
#include "host/posix/system-posix.h"

namespace fsw {

namespace {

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

LocalOffsetCache::LocalOffsetCache() : hours_(&OffsetOf) {}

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

bool PastPackedFileTime(LocalOffsetCache& cache, std::int64_t seconds,
                        std::int64_t nanoseconds) {
  if (seconds > kFar) return true;
  if (seconds < -kFar) return false;
  return IsPastPackedRange(seconds + cache.OffsetAt(seconds), nanoseconds);
}

}  // namespace fsw
