// The split of a whole command line into its arguments, shared by the
// Win32 host (which receives the line whole) and the job's tests.
#pragma once

#include <string>
#include <string_view>

#include "base/types.h"

namespace fsw {

// Argument n of a whole command line, split the Windows way (separators
// 0x01..0x20, double-quoted stretches, no escapes); empty when absent.
Text SplitArgument(const Text& command_line, int n, const CodePage& cp);

// The same split of the system's wide command line, a UTF-16 unit at a
// time: no separator or quote is ever part of a wider character there.
std::wstring SplitWideArgument(std::wstring_view command_line, int n);

}  // namespace fsw
