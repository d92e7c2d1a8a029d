// The sorted masks against the general matcher: the same answer for every
// mask list and name, in a single-byte code page, a double-byte one and
// UTF-8, letter case included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sweep/mask.h"
#include "sweep/mask_set.h"
#include "lib/code_pages.h"

namespace fsw {
namespace {

CodePage DoubleByte() { return ShiftJis(); }

CodePage Utf8() {
  CodePage cp;
  cp.utf8 = true;
  return cp;
}

// Letter case as a Windows host gives it: code page 1252's accented letters,
// and a double-byte page's full-width letters, in pairs.
CodePage HostSingleByte() {
  CodePage cp;
  for (int b = 0xE0; b <= 0xFE; ++b)
    if (b != 0xF7)
      cp.upper[static_cast<std::size_t>(b)] =
          static_cast<unsigned char>(b - 32);
  cp.upper[0x9C] = 0x8C;
  cp.upper[0xFF] = 0x9F;
  return cp;
}
CodePage HostDoubleByte() {
  CodePage cp = DoubleByte();
  for (std::uint32_t k = 0; k < 26; ++k)
    cp.upper_pairs.push_back((0x8281 + k) << 16 | (0x8260 + k));
  return cp;
}

bool AnyMatches(const std::vector<Text>& masks, const Text& name,
                const CodePage& cp) {
  for (const Text& m : masks)
    if (MaskMatches(m, name, cp)) return true;
  return false;
}

struct SetCase {
  std::vector<Text> masks;
  const char* name;
  bool matches;
};

// Cases where a byte test alone would go wrong: a second byte of a pair
// that reads as a letter or a star, the extension-less name of ".*", and
// the masks that match everything.
TEST(MaskSet, KindsThatByteTestsCouldGetWrong) {
  const CodePage dbcs = DoubleByte();
  const SetCase cases[] = {
      {{"*a"}, "\x83\x61", false},   // ャ ends in the byte of "a"
      {{"*A"}, "x\x83\x41", false},  // ア ends in the byte of "A"
      {{"*\x83\x41"}, "x\x83\x41", true},
      {{"a*"}, "a\x83\x41", true},
      {{"\x83*"}, "\x83*", true},  // one character, no wildcard
      {{"\x83*"}, "\x83xyz", false},
      {{"\x83\x61"}, "\x83\x41", false},
      {{"x.TXT"}, "X.txt", true},
      {{"log.*"}, "LOG", true},
      {{"log.*"}, "log.1", true},
      {{"log.*"}, "logs", false},
      {{".*"}, "", true},
      {{"*.*"}, "README", true},
      {{"**.*"}, "", true},
      {{"*"}, "", true},
      {{""}, "", false},
      {{}, "a", false},
      {{"*.log", "keep-*", "exact", "a?c", "*mid*"}, "xmidy", true},
      {{"*.log", "keep-*", "exact", "a?c", "*mid*"}, "aXc", true},
      {{"*.log", "keep-*", "exact", "a?c", "*mid*"}, "EXACT", true},
      {{"*.log", "keep-*", "exact", "a?c", "*mid*"}, "exact2", false},
  };
  for (const SetCase& c : cases) {
    const MaskSet set = SortMasks(c.masks, dbcs);
    EXPECT_EQ(set.Matches(c.name), c.matches) << "[" << c.name << "]";
    EXPECT_EQ(AnyMatches(c.masks, c.name, dbcs), c.matches)
        << "[" << c.name << "]";
  }
}

// Every mask of up to three atoms and every name of up to four, drawn from
// letters in both cases, wildcards, a dot and bytes that begin or end
// multi-byte characters, and a few longer masks; then mixed lists of them.
// The host's letter case: an accented letter protects its other case under
// the host's code page, never under the ASCII rule; full-width letters fold
// as whole pairs, never by a byte of them.
TEST(MaskSet, TheHostsLetterCaseFoldsBeyondAscii) {
  struct Case {
    const char* mask;
    const char* name;
    bool ascii, host;
  } const kSingle[] = {
      {"\xE9mile*", "\xC9mile.doc", false, true},  // émile* and Émile.doc
      {"\xE6sop.*", "\xC6SOP.txt", false, true},   // æsop.* and ÆSOP.txt
      {"\x9Cuvre*", "\x8Cuvre.txt", false, true},  // œuvre* and Œuvre.txt
      {"\x9F*", "\xFF.txt", false, true},          // Ÿ* and ÿ.txt
      {"*.\xE9", "x.\xC9", false, true},           // a suffix
      {"\xE9", "\xC9", false, true},               // an exact name
      {"\xF7", "\xD7", false, false},              // ÷ and × are no letters
      {"A?c", "abC", true, true},
  };
  for (const Case& c : kSingle) {
    EXPECT_EQ(MaskMatches(c.mask, c.name, CodePage{}), c.ascii) << c.mask;
    EXPECT_EQ(MaskMatches(c.mask, c.name, HostSingleByte()), c.host) << c.mask;
    EXPECT_EQ(SortMasks({c.mask}, HostSingleByte()).Matches(c.name), c.host)
        << c.mask;
  }
  const CodePage dbcs = HostDoubleByte();
  // ａＢ* against Ａｂ.txt: pairs 82 81 / 82 60 fold; 82 41 is no letter pair.
  EXPECT_TRUE(MaskMatches("\x82\x81\x82\x61*", "\x82\x60\x82\x82.txt", dbcs));
  EXPECT_FALSE(MaskMatches("\x82\x81*", "\x82\x60.txt", DoubleByte()));
  EXPECT_FALSE(MaskMatches("\x82\x41", "\x82\x61", dbcs));
  EXPECT_TRUE(SortMasks({"\x82\x81*"}, dbcs).Matches("\x82\x60x"));
}

TEST(MaskSet, AgreesWithTheMatcherOnEveryShortMaskAndName) {
  const std::vector<Text> atoms = {"a",    "B",    "b", ".", "\x83",
                                   "\xC3", "\xA9", "A", "*", "?"};
  auto strings = [&](std::size_t atom_count, int max_len) {
    std::vector<Text> out = {""};
    std::size_t from = 0;
    for (int len = 1; len <= max_len; ++len) {
      const std::size_t to = out.size();
      for (std::size_t i = from; i < to; ++i)
        for (std::size_t a = 0; a < atom_count; ++a)
          out.push_back(out[i] + atoms[a]);
      from = to;
    }
    return out;
  };
  std::vector<Text> masks = strings(atoms.size(), 3);
  const std::vector<Text> names = strings(atoms.size() - 2, 4);  // no wildcards
  for (const char* m : {"*.*", "**.*", "ab.*", "*a.b", "a*b*", "**ab", "ab**",
                        "*\x83\x41", "*\xC3\xA9", "\xA9.*", "ab.b"})
    masks.push_back(m);
  for (const CodePage& cp :
       {CodePage{}, DoubleByte(), Utf8(), HostSingleByte(), HostDoubleByte()}) {
    int disagreements = 0;
    // One mask at a time, so each kind meets every name.
    for (const Text& m : masks) {
      const MaskSet set = SortMasks({m}, cp);
      for (const Text& n : names)
        if (set.Matches(n) != MaskMatches(m, n, cp) && ++disagreements < 10)
          ADD_FAILURE() << "[" << m << "] vs [" << n << "] utf8=" << cp.utf8;
    }
    // Lists of several kinds at once.
    for (std::size_t i = 0; i + 7 < masks.size(); i += 97) {
      const std::vector<Text> list = {masks[i], masks[i + 3], masks[i + 7],
                                      masks[(i * 31) % masks.size()]};
      const MaskSet set = SortMasks(list, cp);
      for (const Text& n : names)
        if (set.Matches(n) != AnyMatches(list, n, cp) && ++disagreements < 10)
          ADD_FAILURE() << "list at " << i << " vs [" << n << "]";
    }
    EXPECT_EQ(disagreements, 0);
  }
}

}  // namespace
}  // namespace fsw
