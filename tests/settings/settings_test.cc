// Tests of the settings reader: INI parsing, the text and integer reads,
// the mask-list split, the day count and the load with its EFOpenError.
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "fake/fake_host.h"
#include "lib/code_pages.h"
#include "lib/case_names.h"

namespace fsw {
namespace {

using Masks = std::vector<Text>;

// The literal's bytes, embedded NULs included.
template <std::size_t N>
Text Bytes(const char (&s)[N]) {
  // N counts the terminating NUL of the literal, so N - 1 keeps every written byte, NULs inside
  // the literal included.
  return Text(s, N - 1);
}

// What the run takes from a settings file, read the way the run reads it.
struct JobValues {
  Text folder;
  Masks masks;
  std::int64_t days;
};

// Reads the settings the way the run does: FolderName and OffFile from [Folder], PreservePeriod
// from [Period] with a default of 7, and the period turned into a positive day count.
JobValues ReadJob(const Text& file) {
  LoadedSettings s = ParseSettings(file);
  JobValues v;
  v.folder = ReadText(s, "Folder", "FolderName", "");
  v.masks = OffFileMasks(ReadText(s, "Folder", "OffFile", ""), CodePage{});
  // NegatedDayCount gives minus the absolute value, so -10 and 10 both become 10 days. INT32_MIN
  // stays INT32_MIN, and negating it only after widening to 64 bits gives 2147483648.
  v.days = -static_cast<std::int64_t>(
      NegatedDayCount(ReadInteger(s, "Period", "PreservePeriod", 7)));
  return v;
}

// Bytes up to 0x20 go from both ends, and trimming stops at the first byte above that, so 0x7F
// stops the trim at the right end: "a b\x20\x7f\x20\x0b" loses 0x0B and the blank after 0x7F and
// keeps "a b \x7f".
TEST(TrimTest, RemovesEveryByteUpToBlankFromBothEndsOnly) {
  EXPECT_EQ(Trim(Bytes("\x01\t\r\n \x1f"
                       "a b\x20\x7f\x20\x0b")),
            "a b \x7f");
  // NUL is at most 0x20, so it is trimmed at both ends like any control byte.
  EXPECT_EQ(Trim(Bytes("\0\0x\0")), "x");
  EXPECT_EQ(Trim(" \t "), "");
  EXPECT_EQ(Trim(""), "");
  // Bytes above 0x20, high ones included, are never trimmed.
  EXPECT_EQ(Trim("\xA0x\xFF"), "\xA0x\xFF");
}

// One whole settings file with the folder, masks and day count ReadJob should give for it.
struct FileCase {
  const char* what;
  Text file;
  Text folder;
  Masks masks;
  std::int64_t days;
};

// Runs each kFileCases row as its own named test, reading the file through ReadJob.
class SettingsFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(SettingsFileTest, GivesTheJobValues) {
  const FileCase& c = GetParam();
  JobValues v = ReadJob(c.file);
  EXPECT_EQ(v.folder, c.folder);
  EXPECT_EQ(v.masks, c.masks);
  EXPECT_EQ(v.days, c.days);
}

// The rules these rows pin down: a lookup uses the last section whose name matches regardless of
// letter case, even if that section lacks the key, and within it the last matching key. A header
// line with a trailing comment is no header, so the lines after it stay in the section before. NUL
// ends the text, and a byte-order mark spoils the first header.
const FileCase kFileCases[] = {
    {"folder only", "[Folder]\r\nFolderName=D:\\Logs\r\n", "D:\\Logs", {}, 7},
    {"full file",
     "[Folder]\r\nFolderName=D:\\Logs\r\nOffFile=a.log, \"my file.txt\"\r\n"
     "[Period]\r\nPreservePeriod=30\r\n",
     "D:\\Logs",
     {"a.log", "my file.txt"},
     30},
    {"blanks inside brackets and around key, = and value",
     "[ Folder ]\n \t FolderName \t=\t D:\\Logs \t\n[\tPeriod\t]\n"
     "\tPreservePeriod = -3 \n",
     "D:\\Logs",
     {},
     3},
    {"letter case of names",
     "[FOLDER]\nfoldername=x\n[period]\nPRESERVEPERIOD=2",
     "x",
     {},
     2},
    {"second Folder section hides the first",
     "[Folder]\nFolderName=D:\\a\n[Folder]\nOffFile=k.log\n",
     "",
     {"k.log"},
     7},
    {"same name in other case hides the first",
     "[Folder]\nFolderName=D:\\a\n[FOLDER]\nOffFile=k.log\n",
     "",
     {"k.log"},
     7},
    {"a later section of another name does not hide",
     "[Folder]\nFolderName=D:\\a\n[Other]\nFolderName=D:\\b\n",
     "D:\\a",
     {},
     7},
    {"last occurrence of a key",
     "[Folder]\nFolderName=a\nfoldername=b\n",
     "b",
     {},
     7},
    {"header with trailing comment belongs to the section before",
     "[Folder]\nFolderName=a\n[Period] ; "
     "days\nFolderName=b\nPreservePeriod=1\n",
     "b",
     {},
     7},
    {"header with trailing comment and no section before is dropped",
     "[Folder] ; main\nFolderName=a\n",
     "",
     {},
     7},
    {"entries before the first header",
     "FolderName=a\nPreservePeriod=1\n[Folder]\n",
     "",
     {},
     7},
    {"equals sign inside a value",
     "[Folder]\nFolderName=D:\\a=b\n",
     "D:\\a=b",
     {},
     7},
    {"quotes are kept", "[Folder]\nFolderName=\"D:\\a\"\n", "\"D:\\a\"", {}, 7},
    {"semicolon inside a value",
     "[Folder]\nFolderName=D:\\a;b\n",
     "D:\\a;b",
     {},
     7},
    {"comment line", "[Folder]\n;FolderName=a\n  ; FolderName=b\n", "", {}, 7},
    {"empty value is the empty text",
     "[Folder]\nFolderName=a\nFolderName=\n",
     "",
     {},
     7},
    {"keyless line never matches",
     "[Folder]\nFolderName\nFolderName=x\nOffFile\n",
     "x",
     {},
     7},
    {"empty key", "[Folder]\n=x\nFolderName=y\n", "y", {}, 7},
    {"UTF-8 BOM makes the first line no header",
     "\xEF\xBB\xBF[Folder]\nFolderName=a\n",
     "",
     {},
     7},
    {"UTF-8 BOM then a later header",
     "\xEF\xBB\xBF[Folder]\nFolderName=a\n[Folder]\nFolderName=b\n",
     "b",
     {},
     7},
    {"UTF-16 gives nothing",
     Bytes("\xFF\xFE[\0F\0o\0l\0d\0e\0r\0]\0\r\0\n\0F\0=\0x\0"),
     "",
     {},
     7},
    {"NUL ends the text",
     Bytes("[Folder]\nFolderName=a\0\nFolderName=b\n[Period]\n"
           "PreservePeriod=1"),
     "a",
     {},
     7},
    {"NUL inside a line cuts that line",
     Bytes("[Folder]\nFolderName=ab\0c"),
     "ab",
     {},
     7},
    {"lone CR line ends",
     "[Folder]\rFolderName=a\r[Period]\rPreservePeriod=2",
     "a",
     {},
     2},
    {"mixed line ends",
     "[Folder]\r\nFolderName=a\rOffFile=m\n\n\r[Period]\n\rPreservePeriod="
     "2\r\n",
     "a",
     {"m"},
     2},
    {"end-of-file byte on last line",
     "[Folder]\r\nFolderName=a\r\n\x1A",
     "a",
     {},
     7},
    {"lone bracket is no header",
     "[Folder]\nFolderName=a\n[\nFolderName=b\n",
     "b",
     {},
     7},
    {"empty section name", "[]\nFolderName=a\n[ ]\n", "", {}, 7},
    {"empty file", "", "", {}, 7},
};

INSTANTIATE_TEST_SUITE_P(Files, SettingsFileTest,
                         ::testing::ValuesIn(kFileCases),
                         FSW_CASE_NAMES(row.what));

// Lines before the first header are dropped, names are trimmed, a line splits at its first '=', a
// line without '=' is kept as keyless, and [A] and [a] stay two sections: the parser keeps
// everything in order and leaves matching to the lookups.
TEST(ParseSettingsTest, KeepsEverySectionAndEntryInFileOrder) {
  LoadedSettings s =
      ParseSettings("junk\n[ A ]\nk = v = w\nbare line\n[a]\n[B]\nk=1\nk=2\n");
  ASSERT_EQ(s.sections.size(), 3u);
  EXPECT_EQ(s.sections[0].name, "A");
  ASSERT_EQ(s.sections[0].entries.size(), 2u);
  EXPECT_EQ(s.sections[0].entries[0].key, "k");
  EXPECT_EQ(s.sections[0].entries[0].value, "v = w");
  EXPECT_FALSE(s.sections[0].entries[0].keyless);
  EXPECT_TRUE(s.sections[0].entries[1].keyless);
  EXPECT_EQ(s.sections[1].name, "a");
  EXPECT_TRUE(s.sections[1].entries.empty());
  ASSERT_EQ(s.sections[2].entries.size(), 2u);
  EXPECT_EQ(s.sections[2].entries[1].value, "2");
}

// The same five lines joined by CRLF, LF, lone CR and LF-CR must read the same; the CRLF file is
// read once first as the reference.
TEST(ParseSettingsTest, LineEndStylesGiveTheSameSettings) {
  const char* lines[] = {"[Folder]", "FolderName = D:\\x", "OffFile=a,b",
                         "[Period]", "PreservePeriod=9"};
  const char* ends[] = {"\r\n", "\n", "\r", "\n\r"};
  JobValues first = ReadJob(
      "[Folder]\r\nFolderName = D:\\x\r\nOffFile=a,b\r\n"
      "[Period]\r\nPreservePeriod=9");
  EXPECT_EQ(first.folder, "D:\\x");
  EXPECT_EQ(first.masks, (Masks{"a", "b"}));
  EXPECT_EQ(first.days, 9);
  for (const char* end : ends) {
    Text file;
    for (const char* l : lines) file += Text(l) + end;
    JobValues v = ReadJob(file);
    EXPECT_EQ(v.folder, first.folder)
        << "end " << ::testing::PrintToString(end);
    EXPECT_EQ(v.masks, first.masks);
    EXPECT_EQ(v.days, first.days);
  }
}

// 0x1A and blanks at the ends of the line are trimmed away, while 0x01 inside the key and the tab
// inside the value stay.
TEST(ParseSettingsTest, ControlBytesInsideALineStayAndAtItsEndsGo) {
  LoadedSettings s = ParseSettings(
      "[S]\n\x1A k\x01"
      "x = a\tb \x1A\n");
  ASSERT_EQ(s.sections.size(), 1u);
  ASSERT_EQ(s.sections[0].entries.size(), 1u);
  EXPECT_EQ(s.sections[0].entries[0].key, "k\x01x");
  EXPECT_EQ(s.sections[0].entries[0].value, "a\tb");
}

// Of these inputs only the count of the many-sections input is checked; the others need only to
// finish.
TEST(ParseSettingsTest, HugeInputsStayLinear) {
  // Shapes that would expose a rescan per line or per byte.
  const std::size_t n = 4 * 1024 * 1024;
  const Text inputs[] = {Text(n, '['), Text(n, '\n'), Text(n, '='),
                         "[S]\n" + Text(n, ' ') + "k=v",
                         "[S]\n" + Text(n / 2, 'a') + "=" + Text(n / 2, 'b')};
  for (const Text& in : inputs) ParseSettings(in);
  LoadedSettings many;
  Text lines;
  for (int i = 0; i < 200000; ++i) lines += "[S]\nk=v\n";
  many = ParseSettings(lines);
  // Each "[S]\nk=v\n" pair opens its own section, so 200000 repetitions give 200000 sections.
  EXPECT_EQ(many.sections.size(), 200000u);
}

// Whatever the bytes, names and values come out trimmed, keys hold no NUL, and keys of entries
// with '=' hold no '=' of their own.
TEST(ParseSettingsTest, ArbitraryBytesParseWithoutHarm) {
  // The fixed seed makes each run feed the same 2000 inputs, so a failure can be replayed.
  std::mt19937 rng(12345);
  const char alphabet[] = {'[', ']',  '=', ';',    '\r',   '\n',
                           ' ', '\0', 'a', '\x1A', '\xFF', '\x81'};
  for (int round = 0; round < 2000; ++round) {
    Text bytes;
    std::size_t len = rng() % 64;
    for (std::size_t i = 0; i < len; ++i) {
      // Odd rounds draw from the bytes the parser treats specially; even rounds draw any byte.
      bytes.push_back(round % 2 ? alphabet[rng() % sizeof alphabet]
                                : static_cast<char>(rng() & 0xFF));
    }
    LoadedSettings s = ParseSettings(bytes);
    for (const SettingsSection& sec : s.sections) {
      EXPECT_EQ(sec.name, Trim(sec.name));
      for (const SettingsEntry& e : sec.entries) {
        EXPECT_EQ(e.key.find('\0'), Text::npos);
        EXPECT_EQ(e.value, Trim(e.value));
        if (!e.keyless) {
          EXPECT_EQ(e.key.find('='), Text::npos);
        }
      }
    }
  }
}

// [a] is the last section matching "A", and it has no k, so the lookup gives the default even
// though [A] holds k=1.
TEST(ReadTextTest, LastMatchingSectionDecidesEvenWithoutTheKey) {
  LoadedSettings s = ParseSettings("[A]\nk=1\n[a]\nj=2\n");
  EXPECT_EQ(ReadText(s, "A", "k", "dflt"), "dflt");
  EXPECT_EQ(ReadText(s, "a", "J", "dflt"), "2");
  EXPECT_EQ(ReadText(s, "B", "k", "dflt"), "dflt");
  EXPECT_EQ(ReadText(LoadedSettings{}, "A", "k", "dflt"), "dflt");
}

// Only ASCII letters fold. The bytes 0xE4 and 0xC4, and '@' and '[' next to '`' and '{', differ by
// 0x20 as a letter pair does, but do not match each other.
TEST(ReadTextTest, NamesFoldAsciiLettersOnly) {
  LoadedSettings s = ParseSettings("[Sect\xE4]\nKey@[=1\n");
  EXPECT_EQ(ReadText(s, "SECT\xE4", "kEY@[", ""), "1");
  // '@' and '[' sit next to the letters but are no case pair of them.
  EXPECT_EQ(ReadText(s, "SECT\xE4", "KEY`{", "none"), "none");
  EXPECT_EQ(ReadText(s, "SECT\xC4", "KEY@[", "none"), "none");
  EXPECT_EQ(ReadText(s, "Sect", "Key@[", "none"), "none");
}

// A text and what ConvertInteger gives for it; nullopt means the text is refused.
struct IntCase {
  const char* text;
  std::optional<std::int32_t> value;
};

class ConvertIntegerTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ConvertIntegerTest, Converts) {
  const IntCase& c = GetParam();
  EXPECT_EQ(ConvertInteger(c.text), c.value) << "text: " << c.text;
}

// Decimal takes one sign and any number of leading zeros. Hex takes $, 0x or x and no sign, and
// its 32 bits are read as signed, so $80000000 is INT32_MIN and $FFFFFFFF is -1. Blanks,
// fractions, exponents and values that do not fit 32 bits are refused rather than wrapped.
const IntCase kIntCases[] = {
    {"10", 10},
    {"+10", 10},
    {"-10", -10},
    {"010", 10},
    {"0", 0},
    {"-0", 0},
    {"+0", 0},
    {"$1E", 30},
    {"$1e", 30},
    {"0x1E", 30},
    {"0X1e", 30},
    {"x1E", 30},
    {"X1E", 30},
    {"$000000001E", 30},
    {"0x0", 0},
    {"x0", 0},
    {"$aBcD", 0xABCD},
    {"0000000000000000010", 10},
    {"-0000000000000000002147483648", INT32_MIN},
    {"2147483647", INT32_MAX},
    {"-2147483648", INT32_MIN},
    {"+2147483647", INT32_MAX},
    {"$7FFFFFFF", INT32_MAX},
    {"$80000000", INT32_MIN},
    {"$FFFFFFFF", -1},
    {"0xffffffff", -1},
    {"$0000000000000000FFFFFFFF", -1},
    {"", std::nullopt},
    {"abc", std::nullopt},
    {"1.5", std::nullopt},
    {"1e3", std::nullopt},
    {"1 0", std::nullopt},
    {"14 days", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"$", std::nullopt},
    {"x", std::nullopt},
    {"0x", std::nullopt},
    {"0X", std::nullopt},
    {"-$1E", std::nullopt},
    {"+0x1E", std::nullopt},
    {"-0x1E", std::nullopt},
    {"$-1", std::nullopt},
    {"$+1", std::nullopt},
    {"0x$1", std::nullopt},
    {"$0x1", std::nullopt},
    {"xx1", std::nullopt},
    {"$1G", std::nullopt},
    {"1E", std::nullopt},
    {"--1", std::nullopt},
    {"+-1", std::nullopt},
    {" 1", std::nullopt},
    {"1\t", std::nullopt},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"4294967296", std::nullopt},
    {"4294967306", std::nullopt},            // wraps to 10 in 32 bits
    {"18446744073709551626", std::nullopt},  // wraps to 10 in 64 bits
    {"$100000000", std::nullopt},
    {"$10000000A", std::nullopt},
    {"$1000000000000000A", std::nullopt},  // wraps to $A in 64 bits
    {"99999999999999999999999999999999999999", std::nullopt},
};

// Each row becomes a test named after its text.
INSTANTIATE_TEST_SUITE_P(Table, ConvertIntegerTest,
                         ::testing::ValuesIn(kIntCases),
                         FSW_CASE_NAMES(row.text));

// Leading zeros of any length read as nothing, and a long run of significant digits is refused
// instead of wrapping.
TEST(ConvertIntegerTest, LongDigitRunsNeitherOverflowNorMisread) {
  EXPECT_EQ(ConvertInteger(Text(100000, '0') + "7"), 7);
  EXPECT_EQ(ConvertInteger("$" + Text(100000, '0') + "1e"), 30);
  EXPECT_EQ(ConvertInteger("-" + Text(100000, '0')), 0);
  EXPECT_EQ(ConvertInteger("1" + Text(100000, '0')), std::nullopt);
  EXPECT_EQ(ConvertInteger("$1" + Text(100000, '0')), std::nullopt);
  EXPECT_EQ(ConvertInteger(Text(100000, '9') + "x"), std::nullopt);
}

// A PreservePeriod value and the number of days ReadJob gives for it.
struct PeriodCase {
  const char* value;
  std::int64_t days;
};

class PreservePeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(PreservePeriodTest, GivesTheDays) {
  const PeriodCase& c = GetParam();
  JobValues v =
      ReadJob(Text("[Folder]\nFolderName=f\n[Period]\nPreservePeriod=") +
              c.value + "\n");
  EXPECT_EQ(v.days, c.days) << "value: " << c.value;
}

// Blanks around the value go (" \t 5 \t" gives 5), though ConvertInteger refuses them. A refused
// value falls back to 7, and the sign is dropped: $FFFFFFFF is -1 and gives 1 day.
const PeriodCase kPeriodCases[] = {
    {"10", 10},
    {"+10", 10},
    {"-10", 10},
    {"010", 10},
    {"0", 0},
    {"-0", 0},
    {"$1E", 30},
    {"0X1e", 30},
    {"X1E", 30},
    {"$000000001E", 30},
    {"$FFFFFFFF", 1},
    {"$80000000", 2147483648LL},
    {"-2147483648", 2147483648LL},
    {"2147483647", 2147483647},
    {" \t 5 \t", 5},
    {"", 7},
    {"abc", 7},
    {"1.5", 7},
    {"14 days", 7},
    {"-$1E", 7},
    {"+0x1E", 7},
    {"2147483648", 7},
    {"-2147483649", 7},
    {"$100000000", 7},
    {"0x", 7},
};

INSTANTIATE_TEST_SUITE_P(Table, PreservePeriodTest,
                         ::testing::ValuesIn(kPeriodCases),
                         FSW_CASE_NAMES(row.value));

// A [Period] without the key gives the default, and so does a missing section; "x" finds [X] and
// its key in another case.
TEST(ReadIntegerTest, MissingSectionOrKeyGivesTheDefault) {
  LoadedSettings s =
      ParseSettings("[Period]\nOther=3\n[X]\nPreservePeriod=3\n");
  EXPECT_EQ(ReadInteger(s, "Period", "PreservePeriod", 7), 7);
  EXPECT_EQ(ReadInteger(s, "Nope", "PreservePeriod", -5), -5);
  EXPECT_EQ(ReadInteger(s, "x", "preserveperiod", 7), 3);
}

// The result is never positive, and INT32_MIN, which has no positive counterpart in 32 bits, comes
// back unchanged.
TEST(NegatedDayCountTest, NeverOverflows) {
  EXPECT_EQ(NegatedDayCount(7), -7);
  EXPECT_EQ(NegatedDayCount(-7), -7);
  EXPECT_EQ(NegatedDayCount(0), 0);
  EXPECT_EQ(NegatedDayCount(1), -1);
  EXPECT_EQ(NegatedDayCount(INT32_MAX), -INT32_MAX);
  EXPECT_EQ(NegatedDayCount(INT32_MIN), INT32_MIN);
}

// One OffFile value with its raw split and its masks; masks are the split items with their ends
// trimmed.
struct ListCase {
  Text text;
  Masks split;  // SplitList, untrimmed
  Masks masks;  // OffFileMasks
};

class ListSplitTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListSplitTest, Splits) {
  const ListCase& c = GetParam();
  EXPECT_EQ(SplitList(c.text, CodePage{}), c.split)
      << "text: " << ::testing::PrintToString(c.text);
  EXPECT_EQ(OffFileMasks(c.text, CodePage{}), c.masks)
      << "text: " << ::testing::PrintToString(c.text);
}

// Commas and bytes up to 0x20 separate items; a quote opens a quoted item only where an item
// begins, and a doubled quote inside one stands for a single quote. An empty item appears between
// or after commas, while blanks alone give no item.
const ListCase kListCases[] = {
    {"a.log,b.log", {"a.log", "b.log"}, {"a.log", "b.log"}},
    {"a.log, b.log", {"a.log", "b.log"}, {"a.log", "b.log"}},
    {"a.log b.log", {"a.log", "b.log"}, {"a.log", "b.log"}},
    {"a.log \t,\t b.log", {"a.log", "b.log"}, {"a.log", "b.log"}},
    {"a\x01"
     "b\x1F"
     "c",
     {"a", "b", "c"},
     {"a", "b", "c"}},
    {"my file.txt", {"my", "file.txt"}, {"my", "file.txt"}},
    {"\"my file.txt\"", {"my file.txt"}, {"my file.txt"}},
    {"\"  my file.txt \t\"", {"  my file.txt \t"}, {"my file.txt"}},
    {"\"a\"\"b\"", {"a\"b"}, {"a\"b"}},
    {"\"\"\"\"", {"\""}, {"\""}},
    {"\"\"", {""}, {""}},
    {"\"\",x", {"", "x"}, {"", "x"}},
    {"a\"b", {"a\"b"}, {"a\"b"}},
    {"a\"b c\"", {"a\"b", "c\""}, {"a\"b", "c\""}},
    {"\"a\"b", {"a", "b"}, {"a", "b"}},
    {"\"a\",\"b c\" d", {"a", "b c", "d"}, {"a", "b c", "d"}},
    {"a.log,,b.log", {"a.log", "", "b.log"}, {"a.log", "", "b.log"}},
    {",a", {"", "a"}, {"", "a"}},
    {"a,", {"a", ""}, {"a", ""}},
    {",", {"", ""}, {"", ""}},
    {",,", {"", "", ""}, {"", "", ""}},
    {"a, ", {"a"}, {"a"}},  // the comma is not the last byte
    {" , ", {""}, {""}},
    {"", {}, {}},
    {" \t ", {}, {}},
    {"  a  ", {"a"}, {"a"}},
    // The NUL byte is no blank, so it stays inside a bare item.
    {Bytes("a\0b c"), {Bytes("a\0b"), "c"}, {Bytes("a\0b"), "c"}},
    // An unclosed quote takes the whole rest, and the split ends there.
    {"\"abc", {"abc"}, {"abc"}},
    {"\"a", {"a"}, {"a"}},
    {"\"", {""}, {""}},
    {"x,\"a, b\"\"c ", {"x", "a, b\"c "}, {"x", "a, b\"c"}},
    {"\"a\"\"", {"a\""}, {"a\""}},
};

INSTANTIATE_TEST_SUITE_P(Table, ListSplitTest, ::testing::ValuesIn(kListCases),
                         FSW_CASE_NAMES(row.text));

// In well-formed Shift JIS text the separators and quotes fall outside two-byte characters, so
// splitting with and without lead bytes gives the same items.
TEST(ListSplitTest, WellFormedShiftJisSplitsAsBytewise) {
  // 0x95 0x5C and 0x83 0x5C carry a backslash as their second byte.
  const Text text = "\x95\x5C*.log, \"\x83\x5C \x8E\x9A.txt\",\x82\xA0";
  const Masks want = {"\x95\x5C*.log", "\x83\x5C \x8E\x9A.txt", "\x82\xA0"};
  EXPECT_EQ(SplitList(text, ShiftJis()), want);
  EXPECT_EQ(SplitList(text, CodePage{}), want);
}

// With the ShiftJis code page a lead byte takes the next byte as part of one character, so a
// comma, blank or quote right after 0x81 separates nothing; CodePage{} reads every byte alone.
TEST(ListSplitTest, DoubleByteCharacterIsPassedOverWhole) {
  // Second bytes that would be separators or quotes if read on their own.
  struct Case {
    Text text;
    Masks with_leads;
    Masks bytewise;
  };
  // In the first row 0x81 swallows the comma, leaving one item "a\x81,b" with leads but "a\x81"
  // and "b" bytewise.
  const Case cases[] = {
      {"a\x81,b", {"a\x81,b"}, {"a\x81", "b"}},
      {"a\x81 b", {"a\x81 b"}, {"a\x81", "b"}},
      {"\"a\x81\"b\"", {"a\x81\"b"}, {"a\x81", "b\""}},
      {"a\x81\"b", {"a\x81\"b"}, {"a\x81\"b"}},
      {"x \x81\"y\"", {"x", "\x81\"y\""}, {"x", "\x81\"y\""}},
      {"\x81,", {"\x81,"}, {"\x81", ""}},
      {"\"\x81\"", {"\x81\""}, {"\x81"}},  // unclosed once 0x81 takes the quote
      // A lead byte at the very end has no second byte: an ordinary byte.
      {"a,\x81", {"a", "\x81"}, {"a", "\x81"}},
      {"\"a\x81", {"a\x81"}, {"a\x81"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitList(c.text, ShiftJis()), c.with_leads)
        << ::testing::PrintToString(c.text);
    EXPECT_EQ(SplitList(c.text, CodePage{}), c.bytewise)
        << ::testing::PrintToString(c.text);
  }
}

// Checks with a fixed seed, under both code pages, that every mask OffFileMasks gives is its own
// trimmed form.
TEST(ListSplitTest, NoItemOfAMaskKeepsABlankAtItsEnds) {
  std::mt19937 rng(777);
  const char alphabet[] = {'"', ',', ' ', '\t', 'a', '\x81', '\x01', '\0'};
  CodePage leads = ShiftJis();
  for (int round = 0; round < 3000; ++round) {
    Text text;
    std::size_t len = rng() % 24;
    for (std::size_t i = 0; i < len; ++i)
      text.push_back(alphabet[rng() % sizeof alphabet]);
    for (const CodePage& cp : {CodePage{}, leads}) {
      for (const Text& m : OffFileMasks(text, cp)) EXPECT_EQ(m, Trim(m));
    }
  }
}

// n commas give n + 1 items, as ",," gives three, and a quote followed by n quotes, n being even,
// is one quoted item of n/2 quotes.
TEST(ListSplitTest, LongInputsStayLinear) {
  const std::size_t n = 2 * 1024 * 1024;
  EXPECT_EQ(SplitList(Text(n, ','), CodePage{}).size(), n + 1);
  EXPECT_EQ(SplitList("\"" + Text(n, '"'), CodePage{}).size(), 1u);
  EXPECT_EQ(SplitList(Text(n, ' ') + "a", CodePage{}).size(), 1u);
}

// LoadSettings reads the file through the host and parses it.
TEST(LoadSettingsTest, ParsesTheFileItReads) {
  FakeHost fs;
  fs.AddFile("job.ini", 0, kAttrArchive, "[Folder]\r\nFolderName=D:\\Logs\r\n");
  LoadedSettings s = LoadSettings(fs, "job.ini", kUtf8Messages);
  EXPECT_EQ(ReadText(s, "Folder", "FolderName", ""), "D:\\Logs");
}

// An absent file gives empty settings, not a failure.
TEST(LoadSettingsTest, MissingFileGivesEmptySettings) {
  FakeHost fs;  // gone between the existence test and the load
  LoadedSettings s = LoadSettings(fs, "job.ini", kUtf8Messages);
  EXPECT_TRUE(s.sections.empty());
}

// A failing read raises a JobFailure of kind kFOpenError whose message carries the file name as
// given.
TEST(LoadSettingsTest, UnreadableFileRaisesEFOpenErrorNamingIt) {
  FakeHost fs;
  fs.fail_by_kind = true;
  fs.fail_kind = FakeCall::kReadWholeFile;
  // The names include a folder part, a blank and a Shift JIS character whose second byte is a
  // backslash.
  const Text names[] = {"job.ini", "sub/My Job.ini", "\x95\x5C.ini"};
  for (const Text& name : names) {
    fs.AddFile(name, 0, kAttrArchive, "[Folder]\nFolderName=x\n");
    try {
      LoadSettings(fs, name, kUtf8Messages);
      ADD_FAILURE() << "no failure for " << name;
    } catch (const JobFailure& f) {
      EXPECT_EQ(f.kind, FailureKind::kFOpenError);
      EXPECT_STREQ(FailureKindName(f.kind), "EFOpenError");
      // "ファイル " + name + " は開けません", spelled out in UTF-8 bytes.
      EXPECT_EQ(f.message,
                "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB " + name +
                    " \xE3\x81\xAF\xE9\x96\x8B\xE3\x81\x91\xE3\x81\xBE"
                    "\xE3\x81\x9B\xE3\x82\x93");
    }
  }
}

}  // namespace
}  // namespace fsw
