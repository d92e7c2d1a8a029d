// Never compiled: read by the layer check's test as a file of the sweep
// layer that reaches up into the run, which the check must refuse.
#include <vector>

#include "sweep/mask.h"
#include "run/run.h"
