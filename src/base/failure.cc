// Raising failures with the address of the raising site.
#include "base/failure.h"

#include <utility>

namespace fsw {

const char* FailureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::kInOutError:
      return "EInOutError";
    case FailureKind::kFOpenError:
      return "EFOpenError";
    case FailureKind::kConvertError:
      return "EConvertError";
    case FailureKind::kOutOfMemory:
      return "EOutOfMemory";
  }
  return "Exception";
}

// Not inlined, so that the return address is the raising call site.
[[noreturn]] __attribute__((noinline)) void RaiseFailure(FailureKind kind,
                                                         Text message,
                                                         Text detail) {
  throw JobFailure(kind, std::move(message), __builtin_return_address(0),
                   std::move(detail));
}

}  // namespace fsw
