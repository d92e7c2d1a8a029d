// The one table that turns a host error number (errno) into the error code
// that the run log reports and whose messages it chooses by; the manual
// page and doc/behaviour.md show it as a table of their own.
#pragma once

namespace fsw {

// The code for a log that another run holds locked.
inline constexpr int kLockHeldCode = 32;

// The code for a log operation that failed.
int HostErrorCode(int error_number);

}  // namespace fsw
