// The Win32 call table, holding the system's own functions.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "host/win32/win32_calls.h"

namespace fsw {

Win32Calls win32;

}  // namespace fsw
