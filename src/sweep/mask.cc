// Wildcard masks: splitting off a folder part and matching names.
#include "sweep/mask.h"

#include <array>
#include <cstddef>

namespace fsw {

namespace {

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
    *pw = cp.CharWidth(p, pi);
    *nw = cp.CharWidth(n, ni);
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
  *nw = cp.CharWidth(n, ni);
  if (*nw > 1) {
    *pw = *nw;
    if (p.size() - pi < *nw) return false;
    for (std::size_t k = 1; k < *nw; ++k)
      if (p[pi + k] != n[ni + k]) return false;
    return true;
  }
  *pw = cp.CharWidth(p, pi);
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
      ni += cp.CharWidth(n, ni);
    } else if (pi < p.size() && SameChar(p, pi, n, ni, cp, &pw, &nw)) {
      pi += pw;
      ni += nw;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      resume += cp.CharWidth(n, resume);
      ni = resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

MaskParts SplitMaskFolder(const Text& mask, const HostProfile& profile) {
  const std::size_t slash =
      LastDelimiter(mask, profile.mask_folder_ends, profile.code_page);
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

namespace {

// Where a short name could stand after some characters: in the part before
// the dot with 0 to 8 taken (states 0-8), or past the dot with 0 to 3
// taken (states 9-12). Empty parts are let in too: the bounds that matter
// are the upper ones, and a looser form only makes the answer "could".
constexpr int kBaseLimit = 8, kExtensionLimit = 3;
constexpr int kAfterDot = kBaseLimit + 1;
constexpr int kStates = kAfterDot + kExtensionLimit + 1;
using ShortStates = std::array<bool, kStates>;

// The states one character more leads to: a dot, or any other character.
ShortStates Step(const ShortStates& from, bool dot, bool other) {
  ShortStates to{};
  for (int s = 0; s < kStates; ++s) {
    if (!from[s]) continue;
    if (dot && s < kAfterDot) to[kAfterDot] = true;
    if (other && s != kBaseLimit && s != kStates - 1) to[s + 1] = true;
  }
  return to;
}

// Whether the pattern, walked as Glob walks it, can take the whole of some
// 8.3 name: the pattern's characters run against the set of short-name
// states they can reach.
bool GlobCouldTakeShortName(std::string_view p, const CodePage& cp) {
  // A literal that is not a dot still matches a dot if the code page folds
  // it to the dot's upper case; a literal dot matches another character
  // only if some other byte folds to the same.
  bool dot_folds_alone = true;
  for (int b = 0; b < 256; ++b)
    if (b != '.' && cp.upper[static_cast<std::size_t>(b)] == cp.upper['.'])
      dot_folds_alone = false;
  ShortStates at{};
  at[0] = true;
  for (std::size_t i = 0; i < p.size();) {
    if (p[i] == '*') {
      // Any run: every state reachable from one already held.
      for (ShortStates more = at;;) {
        more = Step(more, true, true);
        bool grew = false;
        for (int s = 0; s < kStates; ++s)
          if (more[s] && !at[s]) at[s] = grew = true;
        if (!grew) break;
      }
      ++i;
      continue;
    }
    const std::size_t width = p[i] == '?' ? 1 : cp.CharWidth(p, i);
    const bool one_byte = width == 1;
    const unsigned char c = static_cast<unsigned char>(p[i]);
    const bool wild = p[i] == '?';
    const bool dot = wild || (one_byte && cp.upper[c] == cp.upper['.']);
    const bool other = wild || !(one_byte && c == '.' && dot_folds_alone);
    at = Step(at, dot, other);
    i += width;
    bool any = false;
    for (bool s : at) any = any || s;
    if (!any) return false;
  }
  for (bool s : at)
    if (s) return true;
  return false;
}

}  // namespace

bool MaskCouldMatchShortName(std::string_view pattern, const CodePage& cp) {
  if (pattern.empty()) return false;
  if (GlobCouldTakeShortName(pattern, cp)) return true;
  // The trailing ".*" that also matches a name without an extension.
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         GlobCouldTakeShortName(pattern.substr(0, pattern.size() - 2), cp);
}

}  // namespace fsw
