// The error numbers whose run-log code is not their own number, as the
// manual page's table lists them, built from what HostErrorCode gives.
#pragma once

#include <cerrno>
#include <vector>

#include "host/error_codes.h"

namespace fsw {

struct ErrorCodeRow {
  const char* error_name;  // "ENOENT", ...
  int error_number;        // its value on this host
  int code;                // what HostErrorCode gives for it
  const char* when;        // the call it applies to: "any" or "flock"
};

// The mapped errors, the held lock, then the Linux error numbers that
// collide with a code of its own meaning, each where HostErrorCode moves it.
inline std::vector<ErrorCodeRow> ErrorCodeTable() {
  struct Named {
    const char* name;
    int number;
  };
  static constexpr Named kMapped[] = {
      {"ENOENT", ENOENT}, {"ENOTDIR", ENOTDIR}, {"EMFILE", EMFILE},
      {"ENFILE", ENFILE}, {"EACCES", EACCES},   {"EPERM", EPERM},
      {"EROFS", EROFS},   {"ELOOP", ELOOP},     {"EISDIR", EISDIR},
      {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT},   {"EIO", EIO},
  };
  static constexpr Named kColliding[] = {
      {"ESRCH", ESRCH},
      {"EINTR", EINTR},
      {"EPIPE", EPIPE},
      {"ENETDOWN", ENETDOWN},
      {"ENETUNREACH", ENETUNREACH},
      {"ECONNABORTED", ECONNABORTED},
      {"EISCONN", EISCONN},
  };
  std::vector<ErrorCodeRow> rows;
  for (const Named& m : kMapped)
    rows.push_back({m.name, m.number, HostErrorCode(m.number), "any"});
  rows.push_back({"EWOULDBLOCK", EWOULDBLOCK, kLockHeldCode, "flock"});
  for (const Named& k : kColliding) {
    const int code = HostErrorCode(k.number);
    if (code != k.number) rows.push_back({k.name, k.number, code, "any"});
  }
  return rows;
}

}  // namespace fsw
