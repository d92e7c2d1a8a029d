// Never compiled: read by the layer check's test as a file of the log that
// reaches sideways into the settings, a layer beside it, not below.
#include "base/types.h"
#include "settings/settings.h"
