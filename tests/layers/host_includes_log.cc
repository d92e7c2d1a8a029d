// Never compiled: read by the layer check's test as a file of a platform
// host that reaches into the log above the host interfaces.
#include "host/host.h"
#include "log/run_log.h"
