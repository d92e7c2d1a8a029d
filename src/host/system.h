// The real host of the platform this program is built for.
#pragma once

#include "host/host.h"

namespace fsw {

// The host services of this process; built once, lives until exit.
Host& SystemHost(int argc, char** argv);

}  // namespace fsw
