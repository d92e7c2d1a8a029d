// Helpers the fuzz targets share: a property check that aborts with a
// message (so libFuzzer records the input), and the code pages a target
// runs every input under.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "base/types.h"

namespace fsw::fuzz {

[[noreturn]] inline void PropertyFailed(const char* what, const char* file,
                                        int line) {
  std::fprintf(stderr, "property failed: %s (%s:%d)\n", what, file, line);
  std::abort();
}

#define FUZZ_CHECK(cond) \
  ((cond) ? (void)0 : ::fsw::fuzz::PropertyFailed(#cond, __FILE__, __LINE__))

// A single-byte code page, one with the Shift_JIS lead bytes, and UTF-8.
inline CodePage SingleByte() { return CodePage{}; }
inline CodePage DoubleByte() {
  CodePage cp;
  for (int b = 0x81; b <= 0x9F; ++b) cp.lead[static_cast<std::size_t>(b)] = true;
  for (int b = 0xE0; b <= 0xFC; ++b) cp.lead[static_cast<std::size_t>(b)] = true;
  return cp;
}
inline CodePage Utf8() {
  CodePage cp;
  cp.utf8 = true;
  return cp;
}

}  // namespace fsw::fuzz
