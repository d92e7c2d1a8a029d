// The split of a whole command line into its arguments, shared by the
// Win32 host (which receives the line whole) and the job's tests.
#pragma once

#include "base/types.h"

namespace fsw {

// Argument n of a whole command line, split the Windows way (separators
// 0x01..0x20, double-quoted stretches, no escapes); empty when absent.
Text SplitArgument(const Text& command_line, int n, const CodePage& cp);

}  // namespace fsw
