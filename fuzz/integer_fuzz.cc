// Fuzz target: the integer syntax. On the decimal subset (an optional sign
// and digits) it must agree with a plain reference that works in 128 bits;
// on the hexadecimal forms with one over the digits; anything else with a
// byte outside both alphabets is no integer.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz_common.h"
#include "settings/settings.h"

namespace {

std::optional<std::int32_t> ReferenceDecimal(const fsw::Text& t) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) return std::nullopt;
  __int128 v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    v = v * 10 + (t[i] - '0');
    if (v > (__int128{1} << 40)) v = __int128{1} << 40;  // far past any limit
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits after one of the prefixes; 32 bits, read as two's complement.
std::optional<std::int32_t> ReferenceHex(const fsw::Text& digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    const int d = Hex(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<unsigned>(d);
    if (v > 0xFFFFFFFFull) v = 0x100000000ull;
  }
  if (v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const fsw::Text text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> got = fsw::ConvertInteger(text);
  std::optional<std::int32_t> want;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    want = ReferenceHex(text.substr(2));
  else if (!text.empty() &&
           (text[0] == '$' || text[0] == 'x' || text[0] == 'X'))
    want = ReferenceHex(text.substr(1));
  else
    want = ReferenceDecimal(text);
  FUZZ_CHECK(got == want);
  // A value always reads back from its own decimal text.
  if (got) FUZZ_CHECK(fsw::ConvertInteger(std::to_string(*got)) == got);
  if (got) FUZZ_CHECK(fsw::NegatedDayCount(*got) <= 0);
  return 0;
}
