// Wildcard masks: splitting off a folder part and matching names.
#include <cstddef>

#include "sweep/sweep.h"

namespace fsw {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the character at `i`: a whole valid UTF-8 sequence, else one
// byte (a lone byte that begins no valid sequence is a character of its own);
// on a double-byte code page a lead byte with the byte after it. Valid means
// the shortest form of a code point up to U+10FFFF that is no surrogate:
// the bounds on the second byte shut out the overlong, surrogate and too
// large forms. "?" and literal comparison both split texts with this one
// rule.
std::size_t CharLength(std::string_view s, std::size_t i, const CodePage& cp) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (!cp.utf8) return cp.IsLead(c) && i + 1 < s.size() ? 2 : 1;
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  if (i + len > s.size()) return 1;
  const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
  if (c1 < lo || c1 > hi) return 1;
  for (std::size_t k = 2; k < len; ++k)
    if (!IsContinuation(static_cast<unsigned char>(s[i + k]))) return 1;
  return len;
}

// The characters at p[pi] and n[ni] match as literals: letters in either
// case as the code page upper-cases them (ASCII ones only, unless the host
// gives more), anything else exactly and as a whole, so a multi-byte
// character (UTF-8 or double-byte) equals only the same character, or its
// other case, and a lone byte only the same lone byte: a mask holding part
// of a character never matches that part inside a name. Gives the widths
// taken (only on a match). ASCII bytes that lead nothing are whole
// characters, so most comparisons measure no character.
bool SameChar(std::string_view p, std::size_t pi, std::string_view n,
              std::size_t ni, const CodePage& cp, std::size_t* pw,
              std::size_t* nw) {
  const unsigned char a = static_cast<unsigned char>(p[pi]);
  const unsigned char b = static_cast<unsigned char>(n[ni]);
  if (!cp.utf8) {
    *pw = CharLength(p, pi, cp);
    *nw = CharLength(n, ni, cp);
    if (*pw != *nw) return false;
    if (*pw == 1) return cp.upper[a] == cp.upper[b];
    const auto pair = [](std::string_view s, std::size_t i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])) << 8 |
             static_cast<unsigned char>(s[i + 1]);
    };
    const std::uint32_t x = pair(p, pi), y = pair(n, ni);
    return x == y || cp.UpperPair(x) == cp.UpperPair(y);
  }
  if ((a | b) < 0x80) {
    *pw = *nw = 1;
    return cp.upper[a] == cp.upper[b];
  }
  if (a != b) return false;
  // The same bytes make the same character, so a whole character of the
  // name found in the pattern is one there too; only a lone byte needs the
  // pattern's own length.
  *nw = CharLength(n, ni, cp);
  if (*nw > 1) {
    *pw = *nw;
    if (p.size() - pi < *nw) return false;
    for (std::size_t k = 1; k < *nw; ++k)
      if (p[pi + k] != n[ni + k]) return false;
    return true;
  }
  *pw = CharLength(p, pi, cp);
  return *pw == 1;
}

// "*" and "?" matching with one backtracking point (the last star), which
// keeps the cost at pattern length times name length at worst. Both texts
// are walked a character at a time from their starts, so every position
// taken stands where a character begins, and "*" and "?" are seen only
// there.
bool Glob(std::string_view p, std::string_view n, const CodePage& cp) {
  std::size_t pi = 0, ni = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  std::size_t pw = 1, nw = 1;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      resume = ni;
    } else if (pi < p.size() && p[pi] == '?') {
      ++pi;
      ni += CharLength(n, ni, cp);
    } else if (pi < p.size() && SameChar(p, pi, n, ni, cp, &pw, &nw)) {
      pi += pw;
      ni += nw;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      resume += CharLength(n, resume, cp);
      ni = resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

MaskParts SplitMaskFolder(const Text& mask, const CodePage& cp) {
  std::size_t slash = Text::npos;
  for (std::size_t i = 0; i < mask.size(); i += CharLength(mask, i, cp)) {
    const char c = mask[i];
    if (c == '/' || (cp.dos_paths && (c == '\\' || c == ':'))) slash = i;
  }
  if (slash == Text::npos) return MaskParts{Text(), mask};
  return MaskParts{mask.substr(0, slash + 1), mask.substr(slash + 1)};
}

bool MaskMatches(std::string_view pattern, std::string_view name,
                 const CodePage& cp) {
  if (pattern.empty()) return false;  // an empty mask names nothing
  if (pattern.find_first_not_of('*') == std::string_view::npos) return true;
  if (Glob(pattern, name, cp)) return true;
  // A trailing ".*" also matches the end of a name without an extension,
  // so "*.*" matches every name and "log*.*" matches "log2024".
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
    return Glob(pattern.substr(0, pattern.size() - 2), name, cp);
  return false;
}

}  // namespace fsw
