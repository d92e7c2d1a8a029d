// Helpers the fuzz targets share: a property check that aborts with a
// message (so libFuzzer records the input), and the code pages a target
// runs every input under.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "base/types.h"
#include "lib/code_pages.h"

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
inline CodePage DoubleByte() { return ShiftJis(); }
inline CodePage Utf8() {
  CodePage cp;
  cp.utf8 = true;
  return cp;
}
// Letter case as a Windows host gives it: code page 1252's own upper case
// (accented letters, "\x9C" to "\x8C", "\xFF" to "\x9F"), and a double-byte
// page whose full-width small letters (0x82 0x81 ...) raise to the capitals
// (0x82 0x60 ...).
inline CodePage HostSingleByte() {
  CodePage cp;
  for (int b = 0xE0; b <= 0xFE; ++b)
    if (b != 0xF7)
      cp.upper[static_cast<std::size_t>(b)] =
          static_cast<unsigned char>(b - 32);
  cp.upper[0x9A] = 0x8A;
  cp.upper[0x9C] = 0x8C;
  cp.upper[0x9E] = 0x8E;
  cp.upper[0xFF] = 0x9F;
  return cp;
}
inline CodePage HostDoubleByte() {
  CodePage cp = DoubleByte();
  for (std::uint32_t k = 0; k < 26; ++k)
    cp.upper_pairs.push_back((0x8281 + k) << 16 | (0x8260 + k));
  return cp;
}

}  // namespace fsw::fuzz
