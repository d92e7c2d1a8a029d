// The one table that turns a host error number into a run-log error code.
//
// The log chooses its message by code, and some codes carry a meaning of
// their own (2, 3, 4, 5, 100, 101, 103, 106, and 32 for a held lock). The
// errors of that meaning map onto them; any other error whose number
// happens to equal one of them moves away, so that no message ever names a
// cause that did not happen.
#include "host/error_codes.h"

#include <locale.h>
#include <string.h>

#include <array>
#include <cerrno>

namespace fsw {

namespace {

struct Mapped {
  const char* name;
  int number;
  int code;
};

constexpr Mapped kMapped[] = {
    {"ENOENT", ENOENT, 3},   {"ENOTDIR", ENOTDIR, 3}, {"EMFILE", EMFILE, 4},
    {"ENFILE", ENFILE, 4},   {"EACCES", EACCES, 5},   {"EPERM", EPERM, 5},
    {"EROFS", EROFS, 5},     {"ELOOP", ELOOP, 5},     {"EISDIR", EISDIR, 5},
    {"ENOSPC", ENOSPC, 101}, {"EDQUOT", EDQUOT, 101},
    // A device I/O error keeps a plain "I/O error" reading under the code
    // other hosts give it.
    {"EIO", EIO, 1117},
};

constexpr int kMeaningfulCodes[] = {2, 3, 4, 5, 32, 100, 101, 103, 106};

constexpr int kMovedBase = 10000;

bool IsMeaningful(int code) {
  for (int c : kMeaningfulCodes)
    if (c == code) return true;
  return false;
}

// Error numbers that on Linux collide with a meaningful code; named here
// only so the table can show where they went (HostErrorCode needs no list).
struct Named {
  const char* name;
  int number;
};
constexpr Named kKnownNames[] = {
    {"ESRCH", ESRCH},       {"EINTR", EINTR},
    {"EPIPE", EPIPE},       {"ENETDOWN", ENETDOWN},
    {"ENETUNREACH", ENETUNREACH}, {"ECONNABORTED", ECONNABORTED},
    {"EISCONN", EISCONN},
};

std::array<ErrorCodeRow, std::size(kMapped) + 1 + std::size(kKnownNames)>
BuildTable(std::size_t* used) {
  std::array<ErrorCodeRow, std::size(kMapped) + 1 + std::size(kKnownNames)> rows{};
  std::size_t n = 0;
  for (const Mapped& m : kMapped) rows[n++] = {m.name, m.number, m.code, "any"};
  rows[n++] = {"EWOULDBLOCK", EWOULDBLOCK, kLockHeldCode, "flock"};
  for (const Named& k : kKnownNames) {
    const int code = HostErrorCode(k.number);
    if (code != k.number) rows[n++] = {k.name, k.number, code, "any"};
  }
  *used = n;
  return rows;
}

}  // namespace

int HostErrorCode(int error_number) {
  for (const Mapped& m : kMapped)
    if (m.number == error_number) return m.code;
  // 0 is success to the log: a failure must never report it.
  if (error_number == 0 || IsMeaningful(error_number))
    return kMovedBase + error_number;
  return error_number;
}

// strerror_l, not strerrordesc_np, which C libraries before 2.32 lack (the
// packages start on 2.31).
std::string ErrorWords(int error_number) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const char* text = c_locale != locale_t{} ? strerror_l(error_number, c_locale) : nullptr;
  return text != nullptr ? std::string(text) : "error " + std::to_string(error_number);
}

std::span<const ErrorCodeRow> ErrorCodeTable() {
  static std::size_t used = 0;
  static const auto rows = BuildTable(&used);
  return {rows.data(), used};
}

}  // namespace fsw
