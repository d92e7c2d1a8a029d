// The code pages the C++ tests and the fuzz targets share.
#pragma once

#include <cstddef>

#include "base/types.h"

namespace fsw {

// Code page 932 (Shift_JIS): 0x81-0x9F and 0xE0-0xFC begin a two-byte
// character; nothing else about the page is set.
inline CodePage ShiftJis() {
  CodePage cp;
  for (int b = 0x81; b <= 0x9F; ++b)
    cp.lead[static_cast<std::size_t>(b)] = true;
  for (int b = 0xE0; b <= 0xFC; ++b)
    cp.lead[static_cast<std::size_t>(b)] = true;
  return cp;
}

}  // namespace fsw
