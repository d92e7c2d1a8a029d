// Never compiled: read by the layer check's test as a file of the sweep
// layer that includes only its own folder and those below, which passes.
#include <string>

#include "base/types.h"
#include "host/host.h"
#include "log/run_log.h"
#include "settings/settings.h"
#include "sweep/mask.h"
