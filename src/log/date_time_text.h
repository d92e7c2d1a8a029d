// The date-time text of a clock reading, as the host's conventions shape it.
#pragma once

#include "base/time_conventions.h"
#include "base/types.h"

namespace fsw {

// The date-time text of one clock reading (at most 256 bytes).
Text FormatDateTime(const TimeConventions& conv, const LocalDateTime& t);

}  // namespace fsw
