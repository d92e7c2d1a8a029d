// The per-hour offset cache over a made-up zone: every instant gets the
// lookup's own offset, an hour without a transition costs two lookups in
// all, and instants before the origin fall in the hour that began before
// them.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/offset_cache.h"

namespace fsw {
namespace {

// One hour east of UTC, two from the transition at 10:30:00 on; and
// three hours east for the hour before the origin.
constexpr std::int64_t kTransition = 10 * 3600 + 1800;
int lookups = 0;
std::int64_t ZoneOffset(std::int64_t utc) {
  ++lookups;
  if (utc < 0 && utc >= -3600) return 3 * 3600;
  return utc < kTransition ? 3600 : 7200;
}

TEST(HourlyOffsetCache, GivesEachInstantItsOwnOffset) {
  const struct {
    std::int64_t utc;
    std::int64_t offset;
  } cases[] = {
      {0, 3600},
      {3599, 3600},
      {-1, 3 * 3600},  // the hour before the origin, not hour 0
      {-3600, 3 * 3600},
      {-3601, 3600},
      {kTransition - 1, 3600},  // in the hour of the transition
      {kTransition, 7200},
      {10 * 3600, 3600},
      {11 * 3600 - 1, 7200},
      {11 * 3600, 7200},
      // Hours 4096 apart share a slot and must not take each other's.
      {(10 + 4096) * 3600, 7200},
      {10 * 3600 + 1, 3600},
  };
  HourlyOffsetCache shared(&ZoneOffset);
  for (const auto& c : cases) {
    HourlyOffsetCache fresh(&ZoneOffset);
    EXPECT_EQ(fresh.OffsetAt(c.utc), c.offset) << c.utc;
    EXPECT_EQ(shared.OffsetAt(c.utc), c.offset) << c.utc;
  }
}

TEST(HourlyOffsetCache, LooksUpAnHourWithoutATransitionOnce) {
  HourlyOffsetCache cache(&ZoneOffset);
  lookups = 0;
  for (std::int64_t s = 3600; s < 7200; s += 7)
    EXPECT_EQ(cache.OffsetAt(s), 3600);
  EXPECT_EQ(lookups, 2);  // the hour's two ends
  lookups = 0;
  cache.OffsetAt(kTransition);
  cache.OffsetAt(kTransition + 1);
  EXPECT_EQ(lookups, 2 + 2);  // its ends, then each instant of it
}

}  // namespace
}  // namespace fsw
