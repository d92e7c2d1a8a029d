// Unsigned numbers stored least significant byte first, as the kernels'
// attribute and reparse formats keep them; the caller checks the bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fsw {

/// The `width`-byte (at most 4) little-endian number at `bytes[at]`.
inline std::uint32_t LittleEndianAt(std::string_view bytes, std::size_t at,
                                    std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = width; i-- > 0;)
    v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

}  // namespace fsw
