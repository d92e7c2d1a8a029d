// The POSIX command line, regional settings, clock and console.
#include <locale.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/posix/system-posix.h"
#include "host/system.h"
#include "host/temp_dir.h"

// The linker's symbol for the first byte of the loaded program image, so an address a known
// distance past it has a known place.
extern "C" const char __executable_start[];

namespace fsw {
namespace {

using testing_host::ReadFile;
using testing_host::ScopedTz;
using testing_host::ScratchDir;

// One argv and what the command line should make of it: argument1 and argument2 are the first and
// second arguments after the program name, and count is how many arguments follow the program
// name.
struct ArgvCase {
  std::vector<const char*> argv;
  const char* argument1;
  const char* executable_path;  // nullptr: the test binary's own name
  const char* argument2;
  int count;
};

// The program name is the part of argv[0] after its last '/': "./jobs/weekly.bin" gives
// "weekly.bin", and "bin/" gives "". Only an empty or absent argv[0] falls back to the binary's
// own name. ModuleName ignores argv entirely.
TEST(PosixCommandLine, ArgumentsAndProgramName) {
  const ArgvCase kCases[] = {
      {{"/usr/local/bin/nightly", "night.ini", "extra"},
       "night.ini",
       "nightly",
       "extra",
       2},
      {{"nightly"}, "", "nightly", "", 0},
      {{"./jobs/weekly.bin", ""}, "", "weekly.bin", "", 1},
      {{"bin/", "x"}, "x", "", "", 1},
      {{"", "jobs/night.ini"}, "jobs/night.ini", nullptr, "", 1},
      {{"p", "--help", ""}, "--help", "p", "", 2},  // an empty argument counts
      {{"p", "a", "b", "c"}, "a", "p", "b", 3},
      {{}, "", nullptr, "", 0},
  };
  for (const ArgvCase& c : kCases) {
    // Builds the array as main receives it, ending in nullptr at argv[argc]; the const_cast only
    // fits the char** parameter.
    std::vector<char*> argv;
    for (const char* a : c.argv) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    PosixCommandLine cl(static_cast<int>(c.argv.size()), argv.data());
    EXPECT_EQ(cl.Argument1(), c.argument1);
    const std::vector<Text> all = cl.Arguments();
    // Guarded so that a case with fewer than two arguments compares an empty Text.
    EXPECT_EQ(all.size() > 1 ? all[1] : Text(), c.argument2);
    EXPECT_EQ(static_cast<int>(all.size()), c.count);
    EXPECT_EQ(cl.ExecutablePath(),
              c.executable_path ? c.executable_path : "host_tests");
    PosixProgramImage image(static_cast<int>(c.argv.size()), argv.data());
    EXPECT_EQ(image.ModuleName(), "host_tests");
  }
}

// PlaceOf measures from __executable_start: an address 0x1234 past it gives 0x1234, and a function
// of this binary lands inside the first 64 MiB.
TEST(PosixProgramImage, PlaceIsTheOffsetWithinTheImage) {
  char* argv[] = {nullptr};
  PosixProgramImage image(0, argv);
  EXPECT_EQ(image.PlaceOf(__executable_start + 0x1234), 0x1234u);
  const std::uint32_t place =
      image.PlaceOf(reinterpret_cast<const void*>(&SystemHost));
  EXPECT_GT(place, 0u);
  EXPECT_LT(place, 64u * 1024 * 1024);
}

class LocaleTest : public ::testing::Test {
 protected:
  // LC_ALL overrides every other LC_ variable, so the chosen locale alone decides what
  // PosixRegional loads.
  void Use(const char* locale) { setenv("LC_ALL", locale, 1); }
  // Unsets LC_ALL and puts the C locale back in force, so a locale used by one test does not reach
  // the next.
  void TearDown() override {
    unsetenv("LC_ALL");
    setlocale(LC_ALL, "C");
  }
};

// Both names must yield the default TimeConventions and a code page that is not UTF-8 and has no
// lead bytes.
TEST_F(LocaleTest, CAndPosixGiveEveryFallback) {
  for (const char* name : {"C", "POSIX"}) {
    Use(name);
    PosixRegional regional;
    const HostProfile profile = regional.LoadProfile();
    const TimeConventions& c = profile.conventions;
    const TimeConventions fallback;
    EXPECT_EQ(c.DatePattern, fallback.DatePattern) << name;
    EXPECT_EQ(c.Clock24, fallback.Clock24) << name;
    EXPECT_EQ(c.AmText, fallback.AmText) << name;
    EXPECT_EQ(c.LongMonthNames, fallback.LongMonthNames) << name;
    const CodePage& page = profile.code_page;
    EXPECT_FALSE(page.utf8) << name;
    for (int b = 0; b < 256; ++b)
      EXPECT_FALSE(page.IsLead(static_cast<unsigned char>(b)));
  }
}

// C.UTF-8 is no fallback locale: its items are used.
TEST_F(LocaleTest, OtherLocalesSupplyTheirOwnItems) {
  Use("C.UTF-8");
  PosixRegional regional;
  // Read after regional is built; if it still reports "C", then C.UTF-8 could not be loaded on
  // this system.
  const char* name = setlocale(LC_TIME, nullptr);
  if (name == nullptr || std::string(name) == "C")
    GTEST_SKIP() << "C.UTF-8 is not installed";
  const HostProfile profile = regional.LoadProfile();
  const CodePage& page = profile.code_page;
  EXPECT_TRUE(page.utf8);
  // UTF-8 is flagged through utf8, not through lead bytes, so IsLead stays false for every byte.
  for (int b = 0; b < 256; ++b)
    EXPECT_FALSE(page.IsLead(static_cast<unsigned char>(b)));
  const TimeConventions& c = profile.conventions;
  EXPECT_EQ(c.DatePattern, "mm/dd/yy");  // D_FMT %m/%d/%y
  EXPECT_TRUE(c.Clock24);                // T_FMT %H:%M:%S
  EXPECT_TRUE(c.HourTwoDigits);
}

// A POSIX host's paths, options and console lines, whatever its locale:
// only '/' ends a mask's folder part, "/?" is no option, lines end in LF,
// names keep their letter case, and names show by the UTF-8 rule.
TEST_F(LocaleTest, TheHostsConventionsArePosixOnes) {
  // One locale without UTF-8 and one with it: the host conventions must be the same for both,
  // including UTF-8 display.
  for (const char* name : {"C", "C.UTF-8"}) {
    Use(name);
    const HostProfile profile = PosixRegional().LoadProfile();
    EXPECT_EQ(profile.mask_folder_ends, "/") << name;
    EXPECT_FALSE(profile.slash_asks_help) << name;
    EXPECT_EQ(profile.line_end, "\n") << name;
    EXPECT_FALSE(profile.names_fold) << name;
    EXPECT_TRUE(profile.shown.utf8) << name;
    EXPECT_STREQ(profile.messages.out_of_memory, kUtf8Messages.out_of_memory)
        << name;
  }
}

TEST(PosixClock, ReadsLocalTimeInTheZoneOfTZ) {
  // "XXX-5:30" is POSIX notation for a zone 5½ hours east of UTC, so the local hour differs from
  // UTC.
  for (const char* zone : {"UTC0", "XXX-5:30"}) {
    ScopedTz tz(zone);
    PosixClock clock;
    const time_t before = time(nullptr);
    const LocalDateTime now = clock.Now();
    struct tm expected;
    localtime_r(&before, &expected);
    EXPECT_EQ(now.year, expected.tm_year + 1900) << zone;
    EXPECT_EQ(now.month, expected.tm_mon + 1) << zone;
    EXPECT_EQ(now.day, expected.tm_mday) << zone;
    EXPECT_EQ(now.hour, expected.tm_hour) << zone;
    // time() is read before Now(), so the two moments are compared as seconds within the hour,
    // with 2 s of slack.
    EXPECT_NEAR(now.minute * 60 + now.second,
                expected.tm_min * 60 + expected.tm_sec, 2)
        << zone;
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);
  }
}

TEST(PosixConsole, WritesTheBytesAsTheyAre) {
  ScratchDir dir;
  // Flushed before the redirect so that buffered output still reaches the real stdout, not the
  // file.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0);
  dup2(out, STDOUT_FILENO);
  close(out);
  // Multibyte UTF-8, a CR LF pair, a NUL and a 0xff byte: any translation, or a stop at the NUL,
  // would change what lands in the file.
  const std::string report =
      "EInOutErrorがモジュール foldersweep の 0000ABCD で発生しました。\n"
      "I/O エラー (103).\r\n" +
      std::string(1, '\0') + "\xff";
  PosixConsole console;
  console.WriteStdout(report);
  // Restores the saved stdout before comparing, so that gtest's own output goes to the console.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(ReadFile("out"), report);
}

TEST(SystemHost, IsBuiltOnce) {
  char arg0[] = "nightly";
  char* argv[] = {arg0, nullptr};
  Host& a = SystemHost(1, argv);
  // A second call with a different argc returns the same Host, including the same fs member.
  Host& b = SystemHost(0, argv);
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(&a.fs, &b.fs);
  EXPECT_EQ(a.command_line.ExecutablePath(), "nightly");
}

}  // namespace
}  // namespace fsw
