// The failure kinds of a run. A failure is raised where its step fails and
// caught once, at the top of the run sequence, which reports it.
#pragma once

#include <cstdint>
#include <exception>

#include "base/types.h"

namespace fsw {

enum class FailureKind {
  kInOutError,
  kFOpenError,
  kConvertError,
  kOutOfMemory
};

// Kind name as the failure report writes it ("EInOutError", ...).
const char* FailureKindName(FailureKind kind);

struct JobFailure : std::exception {
  FailureKind kind;
  Text message;
  const void* site;  // code address of the raise, shown as the report's place
  // What failed, the file and the reason, in English, for the line beside
  // the report ("cannot write night.log: Permission denied"); empty when
  // an earlier failure already said it.
  Text detail;
  JobFailure(FailureKind k, Text m, const void* s, Text d = Text())
      : kind(k),
        message(static_cast<Text&&>(m)),
        site(s),
        detail(static_cast<Text&&>(d)) {}
  const char* what() const noexcept override { return message.c_str(); }
};

// Throws a JobFailure whose site is the caller's own code address.
[[noreturn]] void RaiseFailure(FailureKind kind, Text message,
                               Text detail = Text());

}  // namespace fsw
