// The command-line split, the name cut and the job name.
#include <gtest/gtest.h>

#include "host/argument_split.h"
#include "run/job_name.h"
#include "run/run.h"
#include "lib/code_pages.h"

namespace fsw {
namespace {

struct SplitCase {
  const char* line;
  int n;
  const char* argument;
};

TEST(SplitArgument, Table) {
  const SplitCase cases[] = {
      {"prog night", 1, "night"},
      {"prog", 1, ""},
      {"", 1, ""},
      {"prog   \t night  extra", 1, "night"},
      {"prog night extra", 2, "extra"},
      {"prog night extra", 3, ""},
      {"prog \"night job\"", 1, "night job"},
      {"prog night job", 1, "night"},
      {"prog ni\"ght jo\"b", 1, "night job"},
      {"prog \"\" night", 1, "night"},
      {"prog \"\"night", 1, "night"},
      {"prog \"\"\"\" night", 1, "night"},
      {"prog \"unclosed rest", 1, "unclosed rest"},
      {"prog \"a\"\"b\"", 1, "ab"},  // nothing escapes a quote
      {"C:\\Program Files\\job.exe night", 1, "Files\\job.exe"},
      {"\"C:\\Program Files\\job.exe\" night", 1, "night"},
      {"prog \x01night\x1F", 1, "night"},  // every control byte separates
      {"prog \"\"", 1, ""},
      {"prog \"\" ", 1, ""},
      {"\"my prog\" x", 0, "my prog"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitArgument(c.line, c.n, CodePage{}), c.argument)
        << "line [" << c.line << "] n=" << c.n;
    // The wide command line splits by the same rule.
    const std::string line(c.line), argument(c.argument);
    EXPECT_EQ(SplitWideArgument(std::wstring(line.begin(), line.end()), c.n),
              std::wstring(argument.begin(), argument.end()))
        << "wide line [" << c.line << "] n=" << c.n;
  }
}

// The wide line is split a UTF-16 unit at a time: characters beyond any
// code page (Ōsaka, an emoji's two halves) stay whole in their argument,
// and a NUL still ends the line.
TEST(SplitWideArgument, CharactersOfNoCodePageStayInTheirArgument) {
  EXPECT_EQ(SplitWideArgument(L"prog \u014Csaka", 1), L"\u014Csaka");
  EXPECT_EQ(SplitWideArgument(L"prog \"\U0001F600 job\" x", 1),
            L"\U0001F600 job");
  EXPECT_EQ(SplitWideArgument(L"prog \U0001F600 x", 2), L"x");
  EXPECT_EQ(SplitWideArgument(std::wstring(L"prog a\0b", 8), 2), L"");
  EXPECT_EQ(SplitWideArgument(L"prog \u3000night", 1),
            L"\u3000night");  // no separator
}

TEST(SplitArgument, NulEndsTheLine) {
  const std::string line("prog a\0b c", 10);
  EXPECT_EQ(SplitArgument(line, 1, CodePage{}), "a");
  EXPECT_EQ(SplitArgument(line, 2, CodePage{}), "");
}

TEST(SplitArgument, DoubleByteCharacterTakenWhole) {
  // 0x95 0x5C is one character: its second byte is no backslash here, and
  // a lead byte at the very end of the line stands alone.
  EXPECT_EQ(SplitArgument("prog C:\\\x95\x5C.ini", 1, ShiftJis()),
            "C:\\\x95\x5C.ini");
  EXPECT_EQ(SplitArgument("prog a\x95", 1, ShiftJis()), "a\x95");
}

struct CutCase {
  const char* text;
  const char* name;
};

TEST(NameCut, Table) {
  const CutCase cases[] = {
      {"night", "night"},
      {"night.ini", "night"},
      {"C:\\jobs\\night.ini", "night"},
      {"C:night.ini", "night"},
      {"night.old.ini", "night.old"},
      {"night.", "night"},
      {"jobs/night.ini", "jobs/night"},
      {"jobs.d/night", "jobs"},  // '/' is no delimiter
      {".ini", ""},
      {"C:\\jobs\\", ""},
      {"", ""},
      {"a:b\\c.d:e", "e"},
      {"dir.x\\name", "name"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NameCut(c.text, CodePage{}), c.name) << c.text;
}

TEST(NameCut, SecondByteNeverCuts) {
  const CodePage sjis = ShiftJis();
  EXPECT_EQ(NameCut("C:\\jobs\\\x95\x5C.ini", sjis), "\x95\x5C");
  // The same bytes on a single-byte code page: 0x5C is a backslash.
  EXPECT_EQ(NameCut("C:\\jobs\\\x95\x5C.ini", CodePage{}), "");
  // 0x81 0x81 0x5C: the run of two lead bytes is even, so 0x5C cuts.
  EXPECT_EQ(NameCut("\x81\x81\x5Cname.ini", sjis), "name");
  // 0x95 0x2E: a full stop as a second byte is no extension dot.
  EXPECT_EQ(NameCut("ab\x95.", sjis), "ab\x95.");
}

// Where the name was cut from, for a host that names the job's files by
// the exact characters of that piece.
TEST(DeriveJobName, SaysWhichTextAndWhereInIt) {
  struct Case {
    const char* argument1;
    const char* executable;
    int argument;
    std::size_t begin, end;
  } cases[] = {
      {"jobs\\??\\??", "foldersweep.exe", 1, 8, 10},
      {"?? ??.ini", "foldersweep.exe", 1, 0, 5},
      {"night", "foldersweep.exe", 1, 0, 5},
      {".ini", "C:\\tools\\nightly.exe", 0, 9, 16},
      {"", "C:\\tools\\nightly.exe", 0, 9, 16},
  };
  for (const Case& c : cases) {
    JobNameSource source;
    const Text name =
        DeriveJobName(c.argument1, c.executable, CodePage{}, &source);
    EXPECT_EQ(source.argument, c.argument) << c.argument1;
    EXPECT_EQ(source.span.begin, c.begin) << c.argument1;
    EXPECT_EQ(source.span.end, c.end) << c.argument1;
    const Text& from =
        source.argument == 1 ? Text(c.argument1) : Text(c.executable);
    EXPECT_EQ(
        from.substr(source.span.begin, source.span.end - source.span.begin),
        name);
  }
}

TEST(DeriveJobName, FallsBackToTheExecutable) {
  EXPECT_EQ(DeriveJobName("night.ini", "foldersweep", CodePage{}), "night");
  EXPECT_EQ(DeriveJobName("", "nightly", CodePage{}), "nightly");
  EXPECT_EQ(DeriveJobName(".ini", "C:\\tools\\nightly.exe", CodePage{}),
            "nightly");
  EXPECT_EQ(DeriveJobName("C:\\jobs\\", "", CodePage{}), "");
}

TEST(FailureReport, Layout) {
  EXPECT_EQ(FailureReport("EInOutError", "foldersweep", 0x1A2B,
                          "I/O エラー (103)", kUtf8Messages),
            "EInOutErrorがモジュール foldersweep の 00001A2B で発生しました。\n"
            "I/O エラー (103).\r\n");
  // A message that already ends in a full stop gets none added; an empty
  // one neither.
  EXPECT_EQ(FailureReport("EFOpenError", "m", 0xFFFFFFFF, "x.", kUtf8Messages),
            "EFOpenErrorがモジュール m の FFFFFFFF で発生しました。\nx.\r\n");
  EXPECT_EQ(FailureReport("EOutOfMemory", "m", 0, "", kUtf8Messages),
            "EOutOfMemoryがモジュール m の 00000000 で発生しました。\n\r\n");
}

}  // namespace
}  // namespace fsw
