// --check: what a run would read and where it would sweep, deleting
// nothing.
#pragma once

#include "base/host_profile.h"
#include "host/host.h"
#include "run/program_info.h"

namespace fsw {

// --check over the command line's argument 1: the settings in effect and
// every notice on standard output; nothing deleted, no log. 0 without a
// notice, 1 with one, 2 when the settings cannot be read.
int CheckJob(Host& host, const HostProfile& profile, Program program);

}  // namespace fsw
