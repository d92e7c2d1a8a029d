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

#include <cerrno>
#include <new>

#include "host/code_table.h"

namespace fsw {

namespace {

struct Mapped {
  int number;
  int code;
};

constexpr Mapped kMapped[] = {
    {ENOENT, 3},
    {ENOTDIR, 3},
    {EMFILE, 4},
    {ENFILE, 4},
    {EACCES, 5},
    {EPERM, 5},
    {EROFS, 5},
    {ELOOP, 5},
    {EISDIR, 5},
    {ENOSPC, 101},
    {EDQUOT, 101},
    // A device I/O error keeps a plain "I/O error" reading under the code
    // other hosts give it.
    {EIO, 1117},
};

}  // namespace

int HostErrorCode(int error_number) {
  for (const Mapped& m : kMapped)
    if (m.number == error_number) return m.code;
  return UnmappedCode(error_number);
}

// strerror_l, not strerrordesc_np, which C libraries before 2.32 lack (the
// packages start on 2.31).
std::string ErrorWords(int error_number) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const char* text =
      c_locale != locale_t{} ? strerror_l(error_number, c_locale) : nullptr;
  return text != nullptr ? std::string(text)
                         : "error " + std::to_string(error_number);
}

// A call that failed for want of memory (the C library's own buffers, as
// opendir's, or the kernel's) is memory exhausted, as much as an
// allocation of the job's that fails: raised here, where it happens, so
// that it ends the run as such rather than as an error of the call.
HostStatus ErrorStatus(int error_number) {
  if (error_number == ENOMEM) throw std::bad_alloc();
  return {HostErrorCode(error_number), ErrorWords(error_number)};
}

}  // namespace fsw
