// The one table that turns a host error number (errno) into the error code
// that the run log reports and whose messages it chooses by.
#pragma once

#include <span>
#include <string>

namespace fsw {

// The code for a log that another run holds locked.
inline constexpr int kLockHeldCode = 32;

// The code for a log operation that failed.
int HostErrorCode(int error_number);

// The C library's words for an error number in the C locale, whatever the
// job's locale, as an administrator reads them in a notice ("Device or
// resource busy").
std::string ErrorWords(int error_number);

struct ErrorCodeRow {
  const char* error_name;  // "ENOENT", ...
  int error_number;        // its value on this host
  int code;                // what HostErrorCode gives for it
  const char* when;        // the call it applies to: "any" or "flock"
};

// Every error number with a code other than its own number, for the README:
// the mapped ones, then those moved off a code that means something else.
std::span<const ErrorCodeRow> ErrorCodeTable();

}  // namespace fsw
