// Plain records that cross the boundary between the job and its host:
// texts, the code page's lead bytes, clock readings and directory entries.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fsw {

// 8-bit text in the host's code page, passed through unchanged.
using Text = std::string;

// The ASCII case fold: a-z as A-Z, every other byte as it is. Names the
// job looks up fold so, and so do masks unless the host maps more letters.
constexpr char FoldAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// FoldAscii as a table of bytes.
constexpr std::array<unsigned char, 256> AsciiUpper() {
  std::array<unsigned char, 256> upper{};
  for (int b = 0; b < 256; ++b)
    upper[static_cast<std::size_t>(b)] = static_cast<unsigned char>(
        FoldAscii(static_cast<char>(static_cast<unsigned char>(b))));
  return upper;
}

// What the job needs to know of the host's character set; the host's other
// conventions are in its profile (base/host_profile.h).
struct CodePage {
  // lead[b]: byte b begins a two-byte character (double-byte code pages only).
  std::array<bool, 256> lead{};
  // Names are UTF-8: a mask takes ("?") and compares whole UTF-8 sequences.
  bool utf8 = false;

  // How masks compare letters: two characters match when their upper
  // cases are the same. upper[b] for a one-byte character; upper_pairs for
  // the two-byte characters whose upper case is another one, each as
  // (from << 16 | to) with both as (lead << 8 | second), sorted. ASCII
  // letters only unless the host says otherwise.
  std::array<unsigned char, 256> upper = AsciiUpper();
  std::vector<std::uint32_t> upper_pairs;

  bool IsLead(unsigned char b) const { return lead[b]; }

  // Bytes the character at s[i] takes: a whole valid UTF-8 sequence where
  // names are UTF-8, else one byte (a lone byte that begins no valid
  // sequence is a character of its own); a lead byte with the byte after
  // it on a double-byte code page; one byte elsewhere. Valid means the
  // shortest form of a code point up to U+10FFFF that is no surrogate: the
  // bounds on the second byte shut out the overlong, surrogate and too
  // large forms. No byte below 0x80 is ever inside a wider character.
  std::size_t CharWidth(std::string_view s, std::size_t i) const {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!utf8) return IsLead(c) && i + 1 < s.size() ? 2 : 1;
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
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return len;
  }
  // The upper case of the two-byte character (lead << 8 | second).
  std::uint32_t UpperPair(std::uint32_t pair) const {
    const auto at =
        std::lower_bound(upper_pairs.begin(), upper_pairs.end(), pair << 16);
    return at != upper_pairs.end() && (*at >> 16) == pair ? (*at & 0xFFFF)
                                                          : pair;
  }
};

// False for a name that holds a NUL byte: every host call would read it as
// the shorter name before the NUL, so such a name is refused, never used.
inline bool UsableName(std::string_view name) {
  return name.find('\0') == std::string_view::npos;
}
inline bool UsableName(std::wstring_view name) {
  return name.find(L'\0') == std::wstring_view::npos;
}

// Position of the last character of `s` that is one of `delimiters`, or
// npos. Only a whole one-byte character counts: the second byte of a
// double-byte character is never a delimiter, whatever its value.
inline std::size_t LastDelimiter(std::string_view s,
                                 std::string_view delimiters,
                                 const CodePage& cp) {
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t width = cp.CharWidth(s, i);
    if (width == 1 && delimiters.find(s[i]) != std::string_view::npos)
      found = i;
    i += width;
  }
  return found;
}

// One reading of the local clock.
struct LocalDateTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Attribute bits of a directory entry.
enum : std::uint32_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// The attributes that keep an entry from ever being aged: read-only,
// hidden, system, volume label and directory. Only the archive bit (and
// none) lets the age test look at an entry's time.
inline constexpr std::uint32_t kNeverAgedAttributes =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory;

// One entry delivered by a directory listing. Its fields keep their
// long-standing PascalCase names, as do those of RunLog and
// TimeConventions; every other record's fields are snake_case.
struct DirEntry {
  Text Name;  // bare name as stored, no directory part
  std::uint32_t Attributes = 0;
  // Last-write time in local time, MS-DOS packed (date high, time low).
  // A host may leave it 0 when Attributes has a kNeverAgedAttributes bit: such
  // an entry is never aged, so its time is never read.
  std::uint32_t PackedTime = 0;
  // The last-write time lies after 2107-12-31 23:59:58 local, the last
  // moment PackedTime can hold (which it then holds): a file written under
  // a clock set past that year is no old file, so it is never aged.
  bool PastPackedRange = false;
  // Size in bytes where the listing learnt it at no extra cost (a plain
  // file listed with times); 0 otherwise. The sweep itself never reads it.
  std::uint64_t Size = 0;
  // The entry's 8.3 short name on a host that has them, given by a listing
  // of names only; empty where there is none or it was not asked for.
  Text ShortName = Text();
};

}  // namespace fsw
