// The one table that turns a host error number (errno) into the error code
// that the run log reports and whose messages it chooses by; the manual
// page and doc/behaviour.md show it as a table of their own.
#pragma once

#include <string>

#include "host/host.h"

namespace fsw {

// The code for a log that another run holds locked.
inline constexpr int kLockHeldCode = kHeldCode;

// The log's code for an error number of any host call that failed.
int HostErrorCode(int error_number);

// The C library's words for an error number in the C locale, whatever the
// job's locale, as an administrator reads them in a notice ("Device or
// resource busy").
std::string ErrorWords(int error_number);

// The failure of a call that ended in that error number: its code and its
// words. A call that ran out of memory raises std::bad_alloc instead.
HostStatus ErrorStatus(int error_number);

}  // namespace fsw
