// Fuzz target: the mask matcher, pattern and name from the input, under a
// single-byte code page and under UTF-8. The matcher must agree with a
// plain memoised reference of the same rules; "*" matches every name; a
// name matches itself; letter case of the pattern changes nothing. The
// masks sorted into kinds answer as the matcher does, mask by mask, for
// lists made of the pattern and of pieces of the name, in a single-byte, a
// double-byte and the UTF-8 code page. Then the keep test: the hashed index
// and a linear scan agree for every name.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "sweep/mask_set.h"
#include "sweep/sweep.h"

namespace {

unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Width of the character at i: a whole well-formed UTF-8 sequence, else 1.
std::size_t Width(std::string_view s, std::size_t i, bool utf8) {
  if (!utf8) return 1;
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c >= 0xE0 && c <= 0xEF) { len = 3; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
  else if (c >= 0xF0 && c <= 0xF4) { len = 4; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
  else return 1;
  if (i + len > s.size() || b(1) < lo || b(1) > hi) return 1;
  for (std::size_t k = 2; k < len; ++k)
    if ((b(k) & 0xC0) != 0x80) return 1;
  return len;
}

// memo[pi][ni]: 0 unknown, 1 no, 2 yes.
bool Ref(std::string_view p, std::string_view n, bool utf8, std::size_t pi,
         std::size_t ni, std::vector<std::vector<char>>& memo) {
  char& m = memo[pi][ni];
  if (m) return m == 2;
  bool r;
  if (pi == p.size()) {
    r = ni == n.size();
  } else if (p[pi] == '*') {
    r = Ref(p, n, utf8, pi + 1, ni, memo) ||
        (ni < n.size() && Ref(p, n, utf8, pi, ni + Width(n, ni, utf8), memo));
  } else if (ni == n.size()) {
    r = false;
  } else if (p[pi] == '?') {
    r = Ref(p, n, utf8, pi + 1, ni + Width(n, ni, utf8), memo);
  } else {
    r = Fold(static_cast<unsigned char>(p[pi])) ==
            Fold(static_cast<unsigned char>(n[ni])) &&
        Ref(p, n, utf8, pi + 1, ni + 1, memo);
  }
  m = r ? 2 : 1;
  return r;
}

bool Glob(std::string_view p, std::string_view n, bool utf8) {
  std::vector<std::vector<char>> memo(p.size() + 1, std::vector<char>(n.size() + 1, 0));
  return Ref(p, n, utf8, 0, 0, memo);
}

bool Reference(std::string_view p, std::string_view n, bool utf8) {
  if (p.empty()) return false;
  if (Glob(p, n, utf8)) return true;
  return p.size() >= 2 && p.substr(p.size() - 2) == ".*" &&
         Glob(p.substr(0, p.size() - 2), n, utf8);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string pattern = in.ConsumeRandomLengthString(64);
  const std::string name = in.ConsumeRandomLengthString(64);
  for (const fsw::CodePage& cp : {fsw::fuzz::SingleByte(), fsw::fuzz::Utf8()}) {
    const bool got = fsw::MaskMatches(pattern, name, cp);
    FUZZ_CHECK(got == Reference(pattern, name, cp.utf8));
    FUZZ_CHECK(fsw::MaskMatches(Upper(pattern), name, cp) == got);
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
       {fsw::fuzz::SingleByte(), fsw::fuzz::DoubleByte(), fsw::fuzz::Utf8()}) {
    for (std::size_t from = 0; from < masks.size(); ++from) {
      // Every tail of the list, so each kind is also met alone.
      const std::vector<std::string> list(masks.begin() + static_cast<long>(from),
                                          masks.end());
      const fsw::MaskSet sorted = fsw::SortMasks(list, cp);
      for (const std::string& probe : {name, Upper(name), pattern}) {
        bool plain = false;
        for (const std::string& m : list) plain = plain || fsw::MaskMatches(m, probe, cp);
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
    fsw::AddKeepName(keep, names.back());
  }
  FUZZ_CHECK(keep.size() == names.size());
  std::vector<std::string> probes = names;
  probes.push_back(pattern);
  probes.push_back(name);
  while (in.remaining_bytes() > 0) probes.push_back(in.ConsumeRandomLengthString(16));
  for (const std::string& probe : probes) {
    bool linear = false;
    for (std::size_t i = 0; i < keep.size() && !linear; ++i)
      linear = keep.Name(i) == probe;
    FUZZ_CHECK(keep.Contains(probe) == linear);
  }
  return 0;
}
