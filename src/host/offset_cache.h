// The per-hour cache of local-time offsets that both hosts put in front of
// their time-zone lookup when they pack the times of a listing's files.
#pragma once

#include <cstdint>
#include <vector>

namespace fsw {

// Local-time offsets (seconds east of UTC) of file times, looked up once per
// hour of UTC time rather than once per file. An hour whose two ends share
// an offset holds no transition, so every instant in it has that offset; an
// hour with a transition is looked up per instant. The lookup is the host's
// own (its time-zone rules for that instant), on whatever second count it
// takes; the hours are counted from the same origin.
class HourlyOffsetCache {
 public:
  using Lookup = std::int64_t (*)(std::int64_t utc_seconds);
  explicit HourlyOffsetCache(Lookup lookup) : lookup_(lookup) {}
  std::int64_t OffsetAt(std::int64_t utc_seconds);

 private:
  struct Slot {
    std::int64_t hour = INT64_MIN;  // hour number since the origin; none yet
    std::int64_t offset = 0;
    bool uniform = false;
  };
  Lookup lookup_;
  std::vector<Slot> slots_;  // made at the first lookup
};

}  // namespace fsw
