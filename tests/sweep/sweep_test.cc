// Masks, the keep list, the cutoff, packed times and the decision per entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/calendar.h"
#include "base/failure.h"
#include "fake/fake_host.h"
#include "sweep/age_sweep.h"
#include "sweep/keep_names.h"
#include "sweep/mask.h"
#include "sweep/verdict_support.h"
#include "lib/code_pages.h"
#include "lib/kept_names.h"
#include "lib/packed_time.h"

namespace fsw {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool utf8;
  bool matches;
};

TEST(MaskMatches, Table) {
  const MatchCase cases[] = {
      {"*", "anything", false, true},
      {"*", ".", false, true},
      {"*", "", false, true},
      {"*.log", "x.log", false, true},
      {"*.LOG", "x.log", false, true},
      {"*.log", "x.log.old", false, false},
      {"a*", "a.log", false, true},
      {"a*", "ba.log", false, false},
      {"?.txt", "a.txt", false, true},
      {"?.txt", ".txt", false, false},
      {"?.txt", "ab.txt", false, false},
      {"report_????.csv", "report_0225.csv", false, true},
      {"*.*", "README", false, true},
      {"*.*", "a.b", false, true},
      {"log*.*", "log2024", false, true},
      {"*.txt", "txt", false, false},
      {"a*b*c", "aXbYbZc", false, true},
      {"a*b*c", "aXbYbZ", false, false},
      {"**x", "abx", false, true},
      {"keep.txt", "KEEP.TXT", false, true},
      {"keep.txt", "keep.txt ", false, false},
      {"", "", false, false},  // an empty mask names nothing
      {"", "a", false, false},
      // One "?" is one character: a whole UTF-8 sequence where names are
      // UTF-8, one byte elsewhere; a byte that begins no valid sequence is
      // a character of its own.
      {"?.txt", "\xC3\xA9.txt", true, true},
      {"?.txt", "\xC3\xA9.txt", false, false},
      {"??.txt", "\xC3\xA9.txt", false, true},
      {"?.txt", "\xE2\x82\xAC.txt", true, true},
      {"?.txt", "\xF0\x9F\x98\x80.txt", true, true},
      {"?.txt", "\xFF.txt", true, true},
      {"??.txt", "\xC3\x28.txt", true,
       true},  // C3 not followed by a continuation
      {"?.txt", "\xED\xA0\x80.txt", true, false},  // a surrogate is no sequence
      {"*?", "\xC3\xA9", true, true},
      // Non-ASCII bytes match only themselves: no case folding.
      {"\xC3\xA9", "\xC3\x89", true, false},
  };
  for (const auto& c : cases) {
    CodePage cp;
    cp.utf8 = c.utf8;
    EXPECT_EQ(MaskMatches(c.pattern, c.name, cp), c.matches)
        << "[" << c.pattern << "] vs [" << c.name << "] utf8=" << c.utf8;
  }
}

// In a UTF-8 locale mask and name are compared character by character: a
// whole sequence equals only the same sequence, a lone byte (one that
// begins no valid sequence) only the same lone byte. In the C locale every
// byte is a character, so the same masks match byte by byte.
TEST(MaskMatches, Utf8CharactersAreWhole) {
  struct Case {
    const char* pattern;
    const char* name;
    bool in_utf8;
    bool in_c;
  } cases[] = {
      // The first bytes of a character before "*": lone bytes, which the
      // whole character does not begin.
      {"\xF0\x9F\x98*", "\xF0\x9F\x98\x80.txt", false, true},
      {"\xF0\x9F\x98*", "\xF0\x9F\x98.txt", true, true},
      {"\xE2\x82*", "\xE2\x82\xAC", false, true},
      {"\xC3*", "\xC3\xA9", false, true},
      {"\xE2\x82\xAC*", "\xE2\x82\xAC.txt", true, true},
      // ... before "?", which takes the whole character, or one lone byte.
      {"\xF0\x9F\x98?", "\xF0\x9F\x98\x80", false, true},
      {"\xF0\x9F\x98?",
       "\xF0\x9F\x98"
       "x",
       true, true},
      {"\xE2\x82?.txt", "\xE2\x82\xAC.txt", false, true},
      // ... at the end of the mask.
      {"a\xF0\x9F\x98", "a\xF0\x9F\x98", true, true},
      {"a\xF0\x9F\x98", "a\xF0\x9F\x98\x80", false, false},
      {"*\xF0\x9F\x98", "x\xF0\x9F\x98", true, true},
      {"*\x9F\x98\x80", "\xF0\x9F\x98\x80", false, true},
      {"a\xE2\x82.*", "a\xE2\x82", true, true},
      {"*\xE2\x82\xAC", "x\xE2\x82\xAC", true, true},
      // A lone continuation byte: inside a character of the name, alone in
      // it, and after a lead byte the name cut short.
      {"*\x82*", "\xE2\x82\xAC", false, true},
      {"?\x82?", "\xE2\x82\xAC", false, true},
      {"*\x82*",
       "a\x82"
       "b",
       true, true},
      {"\x82", "\x82", true, true},
      {"*\x82", "a\xE2\x82", true, true},
      // Backtracking over whole characters.
      {"*\xA9", "\xC3\xA9\xC3\xA9", false, true},
      {"*\xC3\xA9"
       "x",
       "\xC3\xA9\xC3\xA9"
       "x",
       true, true},
      // Overlong forms are lone bytes: two, three and four bytes long.
      {"\xC0\xAF", "\xC0\xAF", true, true},
      {"?", "\xC0\xAF", false, false},
      {"??", "\xC0\xAF", true, true},
      {"?\xAF", "\xC0\xAF", true, true},
      {"?\x80\xAF", "\xE0\x80\xAF", true, true},
      {"*\xAF", "\xF0\x80\x80\xAF", true, true},
      {"*\xA0\x80", "\xE0\xA0\x80", false, true},  // U+0800, the shortest form
      // Surrogates are lone bytes; U+D7FF just below them is a character.
      {"*\xA0\x80", "\xED\xA0\x80", true, true},
      {"\xED\xA0?", "\xED\xA0\x80", true, true},
      {"???", "\xED\xA0\x80", true, true},
      {"\xED\x9F?", "\xED\x9F\xBF", false, true},
      // Past U+10FFFF, and bytes that never lead, are lone bytes too.
      {"\xF4\x90?\x80", "\xF4\x90\x80\x80", true, true},
      {"\xF4\x8F?\xBF", "\xF4\x8F\xBF\xBF", false, true},
      {"?", "\xF4\x8F\xBF\xBF", true, false},
      {"\xF5*", "\xF5\x80\x80\x80", true, true},
      // Letter case still folds next to whole characters, and only in ASCII.
      {"*.TXT", "\xE2\x82\xAC.txt", true, true},
      {"\xC3\xA9", "\xC3\x89", false, false},
  };
  CodePage utf8;
  utf8.utf8 = true;
  for (const Case& c : cases) {
    EXPECT_EQ(MaskMatches(c.pattern, c.name, utf8), c.in_utf8)
        << "UTF-8: [" << c.pattern << "] vs [" << c.name << "]";
    EXPECT_EQ(MaskMatches(c.pattern, c.name, CodePage{}), c.in_c)
        << "C: [" << c.pattern << "] vs [" << c.name << "]";
  }
}

TEST(MaskMatches, LongStarRunsStayFast) {
  const std::string name(4000, 'a');
  const std::string pattern = std::string(200, '*') + "b";
  EXPECT_FALSE(MaskMatches(pattern, name, CodePage{}));
}

TEST(SplitMaskFolder, LastSlash) {
  EXPECT_EQ(SplitMaskFolder("*.txt", HostProfile{}).folder, "");
  EXPECT_EQ(SplitMaskFolder("sub/*.txt", HostProfile{}).folder, "sub/");
  EXPECT_EQ(SplitMaskFolder("sub/*.txt", HostProfile{}).pattern, "*.txt");
  EXPECT_EQ(SplitMaskFolder("/abs/dir/a?", HostProfile{}).folder, "/abs/dir/");
  EXPECT_EQ(SplitMaskFolder("/x", HostProfile{}).folder, "/");
  EXPECT_EQ(SplitMaskFolder("sub/", HostProfile{}).pattern, "");
}

// A Windows host's profile on code page 932, as far as masks see it: a
// backslash and a drive colon end a mask's folder part too.
HostProfile Windows932() {
  HostProfile profile;
  profile.code_page = ShiftJis();
  profile.mask_folder_ends = "/\\:";
  return profile;
}

// ア (83 41) and ャ (83 61) differ only in a second byte that looks like a
// letter; 表 (95 5C) ends in the byte of a backslash.
TEST(MaskMatches, DoubleByteCharactersAreWhole) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"\x83\x41.txt", "\x83\x61.txt", false},
      {"\x83\x41.TXT", "\x83\x41.txt", true},
      {"?.txt", "\x83\x41.txt", true},
      {"??.txt", "\x83\x41.txt", false},
      {"a?b",
       "a\x95\x5c"
       "b",
       true},
      {"*\x5c"
       "b",
       "a\x95\x5c"
       "b",
       false},
      {"*\x95\x5c"
       "b",
       "a\x95\x5c"
       "b",
       true},
      {"*A", "\x83\x61", false},
      // A lead byte takes the byte after it whatever that is, so this mask
      // ends in one character, not in a star, and a name ending in the
      // lead byte alone does not match it.
      {"*\x82*", "n\x82", false},
      {"*\x82*", "n\x82*", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MaskMatches(c.pattern, c.name, Windows932().code_page), c.matches)
        << "[" << c.pattern << "] vs [" << c.name << "]";
}

// Which masks could match an 8.3 short name: only those that provably
// cannot are told so, since a wrong "cannot" would leave a file its short
// name protects to the sweep.
TEST(MaskCouldMatchShortName, Table) {
  CodePage utf8;
  utf8.utf8 = true;
  CodePage folds_to_dot;  // a code page where another byte folds to the dot
  folds_to_dot.upper[0xB7] = '.';
  const struct {
    const char* why;
    const char* pattern;
    CodePage cp;
    bool could;
  } cases[] = {
      {"a three-letter extension", "*.htm", CodePage{}, true},
      {"a four-letter extension", "*.html", CodePage{}, false},
      {"letter case changes nothing", "*.HTML", CodePage{}, false},
      {"a short name itself", "PAGE~DPA.HTM", CodePage{}, true},
      {"every name", "*", CodePage{}, true},
      {"every name, dotted", "*.*", CodePage{}, true},
      {"a star after the dot", "*.ht*", CodePage{}, true},
      {"one character wild", "*.ht?", CodePage{}, true},
      {"a wild fourth character", "*.ht??", CodePage{}, false},
      {"a star in the extension, four literals", "*.ht*ml", CodePage{}, false},
      {"two literal dots", "*.tar.gz", CodePage{}, false},
      {"two dots, wild between", "?.?.?", CodePage{}, false},
      {"dots back to back", "a..b", CodePage{}, false},
      {"a dot then eight", ".htaccess", CodePage{}, false},
      {"eight before the dot", "longname.txt", CodePage{}, true},
      {"nine before the dot", "longnames.txt", CodePage{}, false},
      {"nine with no dot", "abcdefghi", CodePage{}, false},
      {"nine then a star", "abcdefghi*", CodePage{}, false},
      {"eight then a star", "abcdefgh*", CodePage{}, true},
      {"a dotless tail a base can end in", "*abcd", CodePage{}, true},
      {"a wild dot: 8 + dot + 3 in twelve", "????????????", CodePage{}, true},
      {"thirteen wild", "?????????????", CodePage{}, false},
      {"a long name before the dot-star", "longername*.*", CodePage{}, false},
      {"the dot-star that also takes no extension", "log*.*", CodePage{}, true},
      {"a trailing dot (let in)", "*.", CodePage{}, true},
      {"a two-byte character is one at most", "*.\x82\x60\x82\x60\x82\x60",
       ShiftJis(), true},
      {"four two-byte characters after the dot",
       "*.\x82\x60\x82\x60\x82\x60\x82\x60", ShiftJis(), false},
      {"a UTF-8 sequence is one at most", "*.\xC3\xA9\xC3\xA9\xC3\xA9", utf8,
       true},
      {"a byte that folds to the dot acts as one",
       "aaaaaa\xB7"
       "bbb",
       folds_to_dot, true},
      {"the same byte is no dot elsewhere",
       "aaaaaa\xB7"
       "bbb",
       CodePage{}, false},
      {"the dot matches the byte folding to it", "a.b.c", folds_to_dot, true},
      {"nothing", "", CodePage{}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MaskCouldMatchShortName(c.pattern, c.cp), c.could)
        << c.why << ": " << c.pattern;
}

// Against the matcher itself: for every mask of up to eight of "a", ".",
// "?", "*" (and longer ones without "?"), "could" exactly when one name of
// the 8.3 shape (up to eight letters, then maybe a dot and up to three)
// matches. An answer too false would leave protected files to the sweep;
// one too true would list the folder for nothing.
TEST(MaskCouldMatchShortName, SaysCouldExactlyWhenAShortNameMatches) {
  std::vector<Text> names;
  for (int base = 0; base <= 8; ++base) {
    names.push_back(Text(static_cast<std::size_t>(base), 'a'));
    for (int ext = 0; ext <= 3; ++ext)
      names.push_back(Text(static_cast<std::size_t>(base), 'a') + "." +
                      Text(static_cast<std::size_t>(ext), 'a'));
  }
  const CodePage cp;
  int wrong = 0;
  const auto check = [&](const Text& mask) {
    bool matched = false;
    for (const Text& n : names) matched = matched || MaskMatches(mask, n, cp);
    if (MaskCouldMatchShortName(mask, cp) != matched && ++wrong < 10)
      ADD_FAILURE() << "[" << mask << "] a short name matches: " << matched;
  };
  const auto every = [&](const std::vector<char>& atoms, int from, int to) {
    std::vector<Text> level = {""};
    for (int len = 1; len <= to; ++len) {
      std::vector<Text> next;
      for (const Text& m : level)
        for (char a : atoms) next.push_back(m + a);
      level.swap(next);
      if (len >= from)
        for (const Text& m : level) check(m);
    }
  };
  every({'a', '.', '?', '*'}, 1, 8);
  every({'a', '.', '*'}, 9, 10);
  EXPECT_EQ(wrong, 0);
}

TEST(SplitMaskFolder, DosPaths) {
  const HostProfile windows = Windows932();
  EXPECT_EQ(SplitMaskFolder("sub\\*.txt", windows).folder, "sub\\");
  EXPECT_EQ(SplitMaskFolder("sub\\*.txt", windows).pattern, "*.txt");
  EXPECT_EQ(SplitMaskFolder("C:*.txt", windows).folder, "C:");
  EXPECT_EQ(SplitMaskFolder("C:\\a/b\\x?", windows).folder, "C:\\a/b\\");
  // The second byte of 表 is no backslash.
  EXPECT_EQ(SplitMaskFolder("\x95\x5c*.txt", windows).folder, "");
  EXPECT_EQ(SplitMaskFolder("\x95\x5c\\*.txt", windows).folder, "\x95\x5c\\");
  // Elsewhere a backslash is part of a name.
  EXPECT_EQ(SplitMaskFolder("sub\\*.txt", HostProfile{}).folder, "");
}

class KeepList : public ::testing::Test {
 protected:
  KeepList() {
    host.AddDir("/t");
    host.cwd = "/t";
    host.AddFile("/t/a.log");
    host.AddFile("/t/x.log");
    host.AddFile("/t/b.txt");
    host.AddDir("/t/sub");
    host.AddFile("/t/sub/a.txt");
  }
  FakeHost host;
};

// What the sweep asks of the keep test: the current folder's masks match
// by pattern in any ASCII letter case, a subfolder's by the exact names its
// listing found, and each folder the masks name elsewhere is listed once.
TEST_F(KeepList, MasksProtectWhatTheyMatchHereAndElsewhere) {
  const KeepTest keep = BuildKeepTest(
      host, {"*.LOG", "ab*", "", "missing.txt", "sub/*.txt", "sub/a*"},
      HostProfile{});
  for (const char* kept :
       {"a.log", "x.log", "A.LOG", "abc", "missing.txt", "a.txt"})
    EXPECT_TRUE(keep.Protects(kept)) << kept;
  // b.txt matches no mask here; a subfolder's name counts as its bytes
  // only, and only when its folder holds it.
  for (const char* left : {"b.txt", "A.TXT", "b.log.old", "", "sub"})
    EXPECT_FALSE(keep.Protects(left)) << left;
  EXPECT_EQ(host.list_calls, 1);
}

TEST_F(KeepList, StarProtectsEveryName) {
  const KeepTest keep = BuildKeepTest(host, {"*"}, HostProfile{});
  for (const char* name :
       {".", "..", "a.log", "x.log", "b.txt", "sub", "not.listed"})
    EXPECT_TRUE(keep.Protects(name)) << name;
  const KeepTest sub = BuildKeepTest(host, {"sub/*"}, HostProfile{});
  for (const char* name : {"a.txt", ".", ".."})
    EXPECT_TRUE(sub.Protects(name)) << name;
  EXPECT_FALSE(sub.Protects("a.log"));
}

TEST_F(KeepList, NoMasksNoListing) {
  for (const std::vector<Text>& masks :
       {std::vector<Text>{}, std::vector<Text>{"", ""}}) {
    const KeepTest keep = BuildKeepTest(host, masks, HostProfile{});
    for (const char* name : {"a.log", "b.txt", "", "."})
      EXPECT_FALSE(keep.Protects(name)) << name;
  }
  EXPECT_EQ(host.list_calls, 0);
}

TEST(GroupMasksByFolder, OneGroupPerFolderInTheOrderTheyFirstAppear) {
  struct Case {
    const char* label;
    std::vector<Text> masks;
    std::vector<MaskFolder> groups;
  };
  const Case kCases[] = {
      {"none", {}, {}},
      {"empty masks name nothing", {"", "sub/"}, {}},
      {"one folder, mask order kept",
       {"b*", "sub/x", "a*"},
       {{"", {"b*", "a*"}}, {"sub/", {"x"}}}},
      {"a folder's empty mask drops out, its others stay",
       {"sub/", "sub/*.txt", "*.log"},
       {{"sub/", {"*.txt"}}, {"", {"*.log"}}}},
      {"folders compare as written",
       {"sub/a", "sub//a"},
       {{"sub/", {"a"}}, {"sub//", {"a"}}}},
  };
  for (const Case& c : kCases) {
    const std::vector<MaskFolder> groups =
        GroupMasksByFolder(c.masks, HostProfile{});
    ASSERT_EQ(groups.size(), c.groups.size()) << c.label;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      EXPECT_EQ(groups[i].folder, c.groups[i].folder) << c.label;
      EXPECT_EQ(groups[i].patterns, c.groups[i].patterns) << c.label;
    }
  }
}

TEST_F(KeepList, AFolderIsListedOnceAndEachEntryTakenOnce) {
  KeepNames names;
  names.Add("before");
  ResolveMaskFolder(host, MaskFolder{"", {"*.log", "a*", "*.log"}},
                    HostProfile{}, &names);
  EXPECT_EQ(KeptNames(names),
            (std::vector<std::string_view>{"before", "a.log", "x.log"}));
  EXPECT_EQ(host.list_calls, 1);
}

TEST(KeepNamesTable, AnswersLikeALinearScan) {
  // Many names, duplicates and near-misses: the table must agree with a
  // plain scan of the list for every probe.
  KeepNames keep;
  std::vector<std::string> list;
  for (int i = 0; i < 3000; ++i) {
    list.push_back("name_" + std::to_string(i * 7 % 1000));
    keep.Add(list.back());
  }
  keep.Add("");
  list.push_back("");
  for (int i = -5; i < 1200; ++i) {
    for (const std::string& probe :
         {"name_" + std::to_string(i), "Name_" + std::to_string(i),
          "name_" + std::to_string(i) + " "}) {
      const bool scan =
          std::find(list.begin(), list.end(), probe) != list.end();
      EXPECT_EQ(keep.Contains(probe), scan) << probe;
    }
  }
  EXPECT_TRUE(keep.Contains(""));
  EXPECT_FALSE(KeepNames{}.Contains(""));
}

// On a Windows host a name found in a mask's folder protects the target's
// name in any letter case the masks fold, and nothing more: the code
// page's own upper case (here 1252's for 0xE9, 932's for a wide letter),
// never a fold the masks do not make. The Linux build compares bytes.
TEST(KeepNamesFold, AWindowsHostComparesAsItsMasksFold) {
  HostProfile windows1252;
  windows1252.names_fold = true;
  windows1252.code_page.upper[0xE9] = 0xC9;  // é as É
  HostProfile windows932;
  windows932.code_page = ShiftJis();
  windows932.names_fold = true;
  windows932.code_page.upper_pairs = {0x82818260u};  // ａ as Ａ
  HostProfile linux_host;
  HostProfile windows_utf8;
  windows_utf8.names_fold = true;
  windows_utf8.code_page.utf8 = true;
  struct Case {
    const char* label;
    const HostProfile* cp;
    const char* found;  // the name in the mask's folder
    const char* probe;  // the target's name
    bool protects;
  } const kCases[] = {
      {"1252 ascii", &windows1252, "REPORT.TXT", "report.txt", true},
      {"1252 ascii back", &windows1252, "report.txt", "REPORT.TXT", true},
      {"1252 beyond ascii", &windows1252, "\xC9mile.doc", "\xE9MILE.DOC", true},
      {"1252 no fold of its own", &windows1252, "\xC0.txt", "\xE0.txt", false},
      {"1252 other name", &windows1252, "REPORT.TXT", "report.txt.bak", false},
      {"932 wide letter", &windows932,
       "\x82\x60"
       "b.txt",
       "\x82\x81"
       "B.TXT",
       true},
      {"932 second byte is no letter", &windows932, "\x83\x41", "\x83\x61",
       false},
      {"utf8 ascii only", &windows_utf8, "REPORT.TXT", "report.txt", true},
      {"utf8 beyond ascii", &windows_utf8, "\xC3\x89", "\xC3\xA9", false},
      {"linux exact bytes", &linux_host, "REPORT.TXT", "report.txt", false},
      {"linux same bytes", &linux_host, "report.txt", "report.txt", true},
  };
  for (const Case& c : kCases) {
    KeepNames keep(*c.cp);
    keep.Add("other");
    keep.Add(c.found);
    EXPECT_EQ(keep.Contains(c.probe), c.protects) << c.label;
    EXPECT_TRUE(keep.Contains(c.found)) << c.label;
    EXPECT_EQ(KeptNames(keep)[1], c.found) << c.label << ": kept as stored";
  }
}

TEST_F(KeepList, AFolderPartProtectsInTheWindowsHostsLetterCase) {
  host.AddDir("/t/ref");
  host.AddFile("/t/ref/REPORT.TXT");
  HostProfile windows;
  windows.mask_folder_ends = "/\\:";
  windows.names_fold = true;
  for (const char* mask : {"ref/REPORT.TXT", "ref/*", "ref/report.txt"}) {
    EXPECT_TRUE(BuildKeepTest(host, {mask}, windows).Protects("report.txt"))
        << mask;
    EXPECT_FALSE(
        BuildKeepTest(host, {mask}, HostProfile{}).Protects("report.txt"))
        << mask;
  }
}

// On a host with 8.3 short names a mask protects a file by either name, as
// the host's own search matches; the sweep's listing (with times) asks for
// none, so the masks on the swept folder learn them from a listing of
// names first, and elsewhere the masks' own listing gives them.
TEST_F(KeepList, AMaskProtectsByTheShortNameWhereTheHostHasThem) {
  host.AddFile("/t/page.html");
  host.AddFile("/t/sub/page.html");
  host.short_names = {{"/t/page.html", "PAGE~1.HTM"},
                      {"/t/sub/page.html", "PAGE~1.HTM"},
                      {"/t/a.log", "A.LOG"}};
  HostProfile windows;
  windows.mask_folder_ends = "/\\:";
  windows.names_fold = true;
  windows.short_names = true;
  const struct {
    const char* mask;
    const char* name;
    bool kept;
    bool kept_without_short_names;  // the profile's flag off
    int listings;                   // of names, before the sweep's own
  } cases[] = {
      {"*.htm", "page.html", true, false, 1},
      {"PAGE~1.*", "page.html", true, false, 1},
      // Another folder's listing gives what the host has, flag or not.
      {"sub/*.htm", "page.html", true, true, 1},
      {"*.htm", "a.log", false, false, 1},
      // By its own name; a mask no 8.3 name can match lists nothing more.
      {"*.html", "page.html", true, true, 0},
  };
  for (const auto& c : cases) {
    const int listings_before = host.list_calls;
    EXPECT_EQ(BuildKeepTest(host, {c.mask}, windows).Protects(c.name), c.kept)
        << c.mask;
    EXPECT_EQ(host.list_calls - listings_before, c.listings) << c.mask;
    EXPECT_EQ(BuildKeepTest(host, {c.mask}, HostProfile{}).Protects(c.name),
              c.kept_without_short_names)
        << c.mask;
  }
}

// The listing for short names is made when any mask of the folder could
// match one, and then serves them all.
TEST_F(KeepList, TheShortNameListingIsSkippedOnlyWhenNoMaskCouldUseIt) {
  host.AddFile("/t/page.html");
  host.AddFile("/t/data.tar.gz");
  host.short_names = {{"/t/page.html", "PAGE~1.HTM"},
                      {"/t/data.tar.gz", "DATATA~1.GZ"}};
  HostProfile windows;
  windows.mask_folder_ends = "/\\:";
  windows.names_fold = true;
  windows.short_names = true;
  const struct {
    std::vector<Text> masks;
    int listings;
    bool page_kept, data_kept;
  } cases[] = {
      {{"*.html", "*.tar.gz"}, 0, true, true},
      {{"*.tar.gz", "*.htm"}, 1, true, true},
      {{"*.tar.gz", "*.gz"}, 1, false, true},
      {{"*.tar.gz", "P*.HT?"}, 1, true, true},
      {{"longername.*", "*.tar.gz"}, 0, false, true},
  };
  for (const auto& c : cases) {
    const int listings_before = host.list_calls;
    const KeepTest keep = BuildKeepTest(host, c.masks, windows);
    EXPECT_EQ(host.list_calls - listings_before, c.listings) << c.masks[1];
    EXPECT_EQ(keep.Protects("page.html"), c.page_kept) << c.masks[1];
    EXPECT_EQ(keep.Protects("data.tar.gz"), c.data_kept) << c.masks[1];
  }
}

TEST(WorkOutCutoff, CrossesMonthAndYearEnds) {
  const Cutoff c = WorkOutCutoff(LocalDateTime{2024, 3, 7, 21, 5, 3, 0}, -7);
  EXPECT_EQ(c.day, DaysSinceEpoch(2024, 2, 29));
  EXPECT_EQ(WorkOutCutoff(LocalDateTime{2025, 1, 3, 0, 0, 0, 0}, -3).day,
            DaysSinceEpoch(2024, 12, 31));
  // The far past does not fail.
  const Cutoff far =
      WorkOutCutoff(LocalDateTime{2024, 3, 7, 0, 0, 0, 0}, -2147483647 - 1);
  EXPECT_LT(far.day, DaysSinceEpoch(1, 1, 1));
}

TEST(DecideEntry, AttributesThenAgeThenKeepList) {
  const Cutoff cutoff{DaysSinceEpoch(2024, 2, 29)};
  const KeepTest keep = KeepingNames({"kept"});
  auto at = [](int y, int mo, int d, int h, int mi, int s) {
    return PackTime(LocalDateTime{y, mo, d, h, mi, s, 0});
  };
  struct Case {
    const char* name;
    std::uint32_t attributes;
    std::uint32_t packed;
    Verdict verdict;
    Ruling ruling;  // which test settled it
  } cases[] = {
      {"f", kAttrArchive, at(2024, 2, 29, 0, 0, 0), Verdict::kDelete,
       Ruling::kDelete},
      {"f", kAttrArchive, at(2024, 2, 29, 0, 0, 2), Verdict::kLeave,
       Ruling::kLeftByAge},
      {"f", kAttrArchive, at(2024, 2, 28, 23, 59, 58), Verdict::kDelete,
       Ruling::kDelete},
      {"f", 0, at(1980, 1, 1, 0, 0, 0), Verdict::kDelete, Ruling::kDelete},
      {"f", 0x40 | 0x80 | 0x100, at(1980, 1, 1, 0, 0, 0), Verdict::kDelete,
       Ruling::kDelete},
      {"kept", 0, at(1980, 1, 1, 0, 0, 0), Verdict::kKeep, Ruling::kKeptByName},
      {"kept", 0, at(2024, 3, 1, 0, 0, 0), Verdict::kLeave, Ruling::kLeftByAge},
      {"Kept", 0, at(1980, 1, 1, 0, 0, 0), Verdict::kDelete, Ruling::kDelete},
      {"f", kAttrReadOnly, at(1980, 1, 1, 0, 0, 0), Verdict::kLeave,
       Ruling::kLeftByAttributes},
      {"f", kAttrHidden, at(1980, 1, 1, 0, 0, 0), Verdict::kLeave,
       Ruling::kLeftByAttributes},
      {"f", kAttrSystem, at(1980, 1, 1, 0, 0, 0), Verdict::kLeave,
       Ruling::kLeftByAttributes},
      {"f", kAttrVolume, at(1980, 1, 1, 0, 0, 0), Verdict::kLeave,
       Ruling::kLeftByAttributes},
      {"f", kAttrDirectory, 0, Verdict::kLeave,
       Ruling::kLeftByAttributes},  // never converted
  };
  for (const auto& c : cases) {
    const DirEntry entry{c.name, c.attributes, c.packed};
    EXPECT_EQ(DecideEntry(entry, cutoff, keep), c.verdict)
        << c.name << " " << std::hex << c.attributes << " " << c.packed;
    EXPECT_EQ(RuleOnEntry(entry, cutoff, keep, kUtf8Messages), c.ruling)
        << c.name << " " << std::hex << c.attributes << " " << c.packed;
  }
  EXPECT_THROW(DecideEntry(DirEntry{"f", 0, 0}, cutoff, keep), JobFailure);
}

// A file written after 2107 packs as the last packable moment, which a
// clock past 2107 puts before any cutoff; it is left by age all the same,
// whatever the cutoff, and no keep test is needed for it.
TEST(DecideEntry, AFileTimePastThePackedRangeIsNeverAged) {
  const KeepTest none;
  const LocalDateTime clocks[] = {{2110, 5, 1, 9, 0, 0, 0},
                                  {2108, 1, 1, 0, 0, 0, 0},
                                  {2024, 3, 7, 9, 0, 0, 0}};
  for (const LocalDateTime& now : clocks) {
    const Cutoff cutoff = WorkOutCutoff(now, 0);
    DirEntry past{"fresh", kAttrArchive, kLastPackedTime};
    past.PastPackedRange = true;
    EXPECT_EQ(RuleOnEntry(past, cutoff, none, kUtf8Messages),
              Ruling::kLeftByAge)
        << now.year;
    DirEntry last{"old", kAttrArchive, kLastPackedTime};  // at the last moment
    EXPECT_EQ(RuleOnEntry(last, cutoff, none, kUtf8Messages),
              now.year > 2107 ? Ruling::kDelete : Ruling::kLeftByAge)
        << now.year;
    past.Attributes = kAttrReadOnly;  // the attribute test still comes first
    EXPECT_EQ(RuleOnEntry(past, cutoff, none, kUtf8Messages),
              Ruling::kLeftByAttributes);
  }
}

TEST(DecideEntry, ZeroDaysKeepsTodayAfterMidnight) {
  const Cutoff cutoff = WorkOutCutoff(LocalDateTime{2024, 3, 7, 9, 0, 0, 0}, 0);
  const KeepTest none;
  EXPECT_EQ(DecideEntry(DirEntry{"f", 0, PackTime({2024, 3, 7, 0, 0, 0, 0})},
                        cutoff, none),
            Verdict::kDelete);
  EXPECT_EQ(DecideEntry(DirEntry{"f", 0, PackTime({2024, 3, 7, 0, 0, 2, 0})},
                        cutoff, none),
            Verdict::kLeave);
  EXPECT_EQ(DecideEntry(DirEntry{"f", 0, PackTime({2024, 3, 6, 23, 59, 58, 0})},
                        cutoff, none),
            Verdict::kDelete);
}

}  // namespace
}  // namespace fsw
