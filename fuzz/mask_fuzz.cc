// Fuzz target: the mask matcher, pattern and name from the input, under a
// single-byte code page, UTF-8 and Shift_JIS lead bytes. The matcher must
// agree with a plain memoised reference that first splits pattern and name
// into characters (under UTF-8 whole well-formed sequences, else lone
// bytes) and then matches the two lists; "*" matches every name; a name
// matches itself; letter case of the pattern changes nothing (but for
// double-byte), nor does raising it by the code page's own upper case
// where the host gives one. The masks sorted into kinds answer as the matcher
// does, mask by mask, for lists made of the pattern and of pieces of the name,
// in a single-byte, a double-byte and the UTF-8 code page. Then the keep test:
// the hashed index and a linear scan agree for every name.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "sweep/keep_names.h"
#include "sweep/mask.h"
#include "sweep/mask_set.h"

namespace {

// Length of the well-formed UTF-8 sequence that s begins with, else 1. The
// code point is decoded and then judged, as a check on the matcher's table
// of second-byte bounds: shortest form only, no surrogate, at most U+10FFFF.
std::size_t SequenceLength(std::string_view s) {
  const unsigned char c = static_cast<unsigned char>(s[0]);
  std::size_t len;
  std::uint32_t code;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    code = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    code = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    code = c & 0x07;
  } else
    return 1;
  if (s.size() < len) return 1;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char b = static_cast<unsigned char>(s[k]);
    if ((b & 0xC0) != 0x80) return 1;
    code = code << 6 | (b & 0x3F);
  }
  static constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortest[len] || code > 0x10FFFF) return 1;
  if (code >= 0xD800 && code <= 0xDFFF) return 1;
  return len;
}

// The characters of s, in order: under UTF-8 each well-formed sequence
// whole and every other byte alone; on a double-byte code page a lead byte
// with the byte after it; else every byte.
std::vector<std::string_view> Split(std::string_view s,
                                    const fsw::CodePage& cp) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t w = cp.utf8 ? SequenceLength(s.substr(i))
                          : cp.IsLead(c) && i + 1 < s.size() ? 2
                                                             : 1;
    out.push_back(s.substr(i, w));
    i += w;
  }
  return out;
}

using Chars = std::vector<std::string_view>;

// The upper case of a two-byte character by a plain scan of the pairs.
std::uint32_t UpperOf(std::uint32_t pair, const fsw::CodePage& cp) {
  for (std::uint32_t p : cp.upper_pairs)
    if (p >> 16 == pair) return p & 0xFFFF;
  return pair;
}

// Two characters as literals: one-byte ones by the code page's upper case,
// two-byte ones of a double-byte page by its pairs, any other only the
// same bytes.
bool Same(std::string_view a, std::string_view b, const fsw::CodePage& cp) {
  const auto byte = [](std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
  };
  if (a.size() == 1 && b.size() == 1)
    return cp.upper[byte(a, 0)] == cp.upper[byte(b, 0)];
  if (!cp.utf8 && a.size() == 2 && b.size() == 2)
    return UpperOf(byte(a, 0) << 8 | byte(a, 1), cp) ==
           UpperOf(byte(b, 0) << 8 | byte(b, 1), cp);
  return a == b;
}

// Matching of two lists of characters; memo[pi][ni]: 0 unknown, 1 no, 2 yes.
bool Ref(const Chars& p, const Chars& n, std::size_t pi, std::size_t ni,
         std::vector<std::vector<char>>& memo, const fsw::CodePage& cp) {
  char& m = memo[pi][ni];
  if (m) return m == 2;
  bool r;
  if (pi == p.size()) {
    r = ni == n.size();
  } else if (p[pi] == "*") {
    r = Ref(p, n, pi + 1, ni, memo, cp) ||
        (ni < n.size() && Ref(p, n, pi, ni + 1, memo, cp));
  } else if (ni == n.size()) {
    r = false;
  } else if (p[pi] == "?") {
    r = Ref(p, n, pi + 1, ni + 1, memo, cp);
  } else {
    r = Same(p[pi], n[ni], cp) && Ref(p, n, pi + 1, ni + 1, memo, cp);
  }
  m = r ? 2 : 1;
  return r;
}

bool Glob(const Chars& p, const Chars& n, const fsw::CodePage& cp) {
  std::vector<std::vector<char>> memo(p.size() + 1,
                                      std::vector<char>(n.size() + 1, 0));
  return Ref(p, n, 0, 0, memo, cp);
}

// The matcher's rules applied to the character lists of pattern and name:
// an empty pattern names nothing, and a pattern ending in the bytes ".*"
// also matches a name without an extension.
bool Reference(std::string_view pattern, std::string_view name,
               const fsw::CodePage& cp) {
  const Chars n = Split(name, cp);
  if (pattern.empty()) return false;
  if (Glob(Split(pattern, cp), n, cp)) return true;
  const std::size_t k = pattern.size();
  return k >= 2 && pattern.substr(k - 2) == ".*" &&
         Glob(Split(pattern.substr(0, k - 2), cp), n, cp);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// Every byte raised by a single-byte code page's own upper case.
std::string UpperBy(std::string_view s, const fsw::CodePage& cp) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(cp.upper[static_cast<unsigned char>(c)]);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string pattern = in.ConsumeRandomLengthString(64);
  const std::string name = in.ConsumeRandomLengthString(64);
  const fsw::CodePage pages[] = {
      fsw::fuzz::SingleByte(), fsw::fuzz::Utf8(), fsw::fuzz::DoubleByte(),
      fsw::fuzz::HostSingleByte(), fsw::fuzz::HostDoubleByte()};
  for (const fsw::CodePage& cp : pages) {
    const bool got = fsw::MaskMatches(pattern, name, cp);
    FUZZ_CHECK(got == Reference(pattern, name, cp));
    // On a double-byte code page a letter may be the second byte of a
    // character, which raising it would change.
    const bool double_byte = cp.lead != fsw::CodePage{}.lead;
    if (!double_byte) {
      FUZZ_CHECK(fsw::MaskMatches(Upper(pattern), name, cp) == got);
      if (!cp.utf8)
        FUZZ_CHECK(fsw::MaskMatches(UpperBy(pattern, cp), name, cp) == got);
    }
    FUZZ_CHECK(fsw::MaskMatches("*", name, cp));
    FUZZ_CHECK(fsw::MaskMatches("*.*", name, cp));
    if (!name.empty()) FUZZ_CHECK(fsw::MaskMatches(name, name, cp));
    if (!pattern.empty()) FUZZ_CHECK(fsw::MaskMatches(pattern, pattern, cp));
  }

  // Masks of every kind, most of them cut from the name so that the quick
  // kinds meet names they nearly match.
  std::vector<std::string> masks = {pattern, Upper(pattern)};
  for (std::size_t cut = 0; cut <= name.size(); cut += 1 + name.size() / 4) {
    masks.push_back("*" + name.substr(cut));
    masks.push_back(name.substr(0, cut) + "*");
    masks.push_back(Upper(name.substr(0, cut)) + ".*");
    masks.push_back(Upper(name.substr(cut)));
  }
  for (const fsw::CodePage& cp :
       {fsw::fuzz::SingleByte(), fsw::fuzz::DoubleByte(), fsw::fuzz::Utf8(),
        fsw::fuzz::HostSingleByte(), fsw::fuzz::HostDoubleByte()}) {
    for (std::size_t from = 0; from < masks.size(); ++from) {
      // Every tail of the list, so each kind is also met alone.
      const std::vector<std::string> list(
          masks.begin() + static_cast<long>(from), masks.end());
      const fsw::MaskSet sorted = fsw::SortMasks(list, cp);
      for (const std::string& probe :
           {name, Upper(name), pattern,
            UpperBy(name, fsw::fuzz::HostSingleByte())}) {
        bool plain = false;
        for (const std::string& m : list)
          plain = plain || fsw::MaskMatches(m, probe, cp);
        FUZZ_CHECK(sorted.Matches(probe) == plain);
      }
    }
  }

  // The keep list from the rest of the input: names, then probes.
  fsw::KeepNames keep;
  std::vector<std::string> names;
  const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 64);
  for (std::size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
    names.push_back(in.ConsumeRandomLengthString(16));
    keep.Add(names.back());
  }
  FUZZ_CHECK(keep.size() == names.size());
  std::vector<std::string> probes = names;
  probes.push_back(pattern);
  probes.push_back(name);
  while (in.remaining_bytes() > 0)
    probes.push_back(in.ConsumeRandomLengthString(16));
  for (const std::string& probe : probes) {
    bool linear = false;
    for (std::size_t i = 0; i < keep.size() && !linear; ++i)
      linear = keep.Name(i) == probe;
    FUZZ_CHECK(keep.Contains(probe) == linear);
  }
  return 0;
}
