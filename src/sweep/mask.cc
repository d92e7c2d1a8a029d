// Wildcard masks: splitting off a folder part and matching names.
#include "sweep/mask.h"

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

}  // namespace fsw
