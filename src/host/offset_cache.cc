// The per-hour offset cache: which hour an instant lies in, and whether
// that hour's offset stands for every instant in it. Out of line: a
// listing asks it only when the second changes from one file to the next.
#include "host/offset_cache.h"

#include "base/calendar.h"

namespace fsw {

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::size_t kSlots = 4096;  // distinct hours remembered per listing

}  // namespace

std::int64_t HourlyOffsetCache::OffsetAt(std::int64_t utc_seconds) {
  if (slots_.empty()) slots_.resize(kSlots);
  // Instants before the origin belong to the hour that began before them.
  const std::int64_t hour = FloorDiv(utc_seconds, kHour);
  Slot& slot = slots_[static_cast<std::uint64_t>(hour) % kSlots];
  if (slot.hour != hour) {
    const std::int64_t start = hour * kHour;
    slot.hour = hour;
    slot.offset = lookup_(start);
    slot.uniform = lookup_(start + kHour - 1) == slot.offset;
  }
  return slot.uniform ? slot.offset : lookup_(utc_seconds);
}

}  // namespace fsw
