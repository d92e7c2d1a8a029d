// The contract of the host's other services (host/host.h: CommandLine,
// ProgramImage, Regional, Clock, Console), clause by clause, as a typed
// suite beside the file system's (host_contract.h), instantiated for the
// POSIX host, the Win32 host under Wine and the in-memory fake.
//
// A rig type stands for one host whose zone and locale it pins for its
// lifetime:
//   CommandLine& StartedWith(arguments);   the command line of the program
//     (ProgramPath) started with those arguments after its name
//   static constexpr char kProgramPath[];  its path as the host starts it
//   ProgramImage& image();  std::string ImageFile();   the test program's
//     own file, as its last path part
//   Regional& regional();  const MessageTexts& OutputTexts();   the
//     character set the host's consoles take
//   Clock& clock();  int ZoneMinutes();   the pinned zone's offset from UTC
//   Console& console();
//   Streams Captured(write);   what `write` put on standard output and
//     standard error, each redirected to a file while it ran
//   void Broken(write);   runs `write` with both streams' readers gone and
//     the host's event log refusing (where the rig can make it so)
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/calendar.h"
#include "host/host.h"
#include "run/job_name.h"

namespace fsw::host_contract {

struct Streams {
  std::string out;
  std::string err;
};

template <typename Rig>
class HostServicesContract : public ::testing::Test {
 protected:
  Rig rig_;
};

TYPED_TEST_SUITE_P(HostServicesContract);

// A code address of the test program, for the places of the image.
inline void SomeCode() {}

// Argument 1 is the first argument as the host splits them, or empty when
// there is none; every argument after the program's name, in order (a
// POSIX host keeps an empty one, a Windows host drops a pair of empty
// quotes); the same on every call. The program's path names the job after
// the program's own file, without its folders and extension.
TYPED_TEST_P(HostServicesContract, TheCommandLineAsStarted) {
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
  } const kCases[] = {
      {"none", {}},
      {"one", {"night.ini"}},
      {"several, one with a space", {"jobs/night.ini", "two words", "--check"}},
      {"an option only", {"--help"}},
      {"an empty one after the first", {"night.ini", "", "late"}},
      {"an empty first", {"", "late"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    CommandLine& line = this->rig_.StartedWith(c.arguments);
    const std::vector<Text> all = line.Arguments();
    std::vector<std::string> without_empty;
    for (const std::string& a : c.arguments)
      if (!a.empty()) without_empty.push_back(a);
    EXPECT_TRUE(all == c.arguments || all == without_empty)
        << all.size() << " arguments";
    EXPECT_EQ(line.Argument1(), all.empty() ? "" : all[0]);
    EXPECT_EQ(line.Arguments(), all);
    EXPECT_EQ(line.ExecutablePath(), line.ExecutablePath());
    EXPECT_EQ(DeriveJobName("", line.ExecutablePath(), CodePage{}, nullptr),
              "nightly")
        << line.ExecutablePath();
  }
}

// The module is the last part of the program file's path; a place is the
// offset of a code address within the image: the same address the same
// place, addresses apart by n bytes places apart by n.
TYPED_TEST_P(HostServicesContract, TheImageNamesItsFileAndPlaces) {
  ProgramImage& image = this->rig_.image();
  const Text module = image.ModuleName();
  EXPECT_EQ(module, this->rig_.ImageFile());
  EXPECT_EQ(module.find_first_of("/\\"), Text::npos) << module;
  const auto code = reinterpret_cast<std::uintptr_t>(&SomeCode);
  const auto at = [](std::uintptr_t address) {
    return reinterpret_cast<const void*>(address);
  };
  const std::uint32_t place = image.PlaceOf(at(code));
  EXPECT_EQ(image.PlaceOf(at(code)), place);
  EXPECT_EQ(image.PlaceOf(at(code + 0x100)) - place, 0x100u);
  EXPECT_EQ(place - image.PlaceOf(at(code - 0x40)), 0x40u);
}

// The profile read under the pinned locale: the same on every reading; a
// code page whose lead bytes are high bytes only and none where names are
// UTF-8, whose upper case takes ASCII letters to theirs and leaves the
// other ASCII bytes alone; every date and time item there (the fallbacks
// where the locale has none); the messages in the character set the host
// puts them out in; '/' ending a folder part and lines ending in LF.
TYPED_TEST_P(HostServicesContract, TheProfileIsWholeAndSteady) {
  const HostProfile profile = this->rig_.regional().LoadProfile();
  const HostProfile again = this->rig_.regional().LoadProfile();
  const CodePage& page = profile.code_page;
  EXPECT_EQ(page.utf8, again.code_page.utf8);
  EXPECT_EQ(page.lead, again.code_page.lead);
  EXPECT_EQ(page.upper, again.code_page.upper);
  EXPECT_EQ(page.upper_pairs, again.code_page.upper_pairs);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    if (page.utf8 || b < 0x80) {
      EXPECT_FALSE(page.IsLead(byte)) << b;
    }
    if (b < 0x80) {
      const int upper = b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b;
      EXPECT_EQ(page.upper[byte], upper) << b;
    }
  }
  EXPECT_TRUE(std::is_sorted(page.upper_pairs.begin(), page.upper_pairs.end()));

  const TimeConventions& c = profile.conventions;
  const TimeConventions& d = again.conventions;
  EXPECT_NE(c.DatePattern, "");
  EXPECT_EQ(c.DatePattern, d.DatePattern);
  EXPECT_EQ(c.TimeMark, d.TimeMark);
  EXPECT_EQ(c.Clock24, d.Clock24);
  EXPECT_EQ(c.AmText, d.AmText);
  EXPECT_EQ(c.PmText, d.PmText);
  for (const auto* names : {&c.LongMonthNames, &c.ShortMonthNames})
    for (const Text& name : *names) EXPECT_NE(name, "");
  for (const auto* names : {&c.LongDayNames, &c.ShortDayNames})
    for (const Text& name : *names) EXPECT_NE(name, "");
  EXPECT_EQ(c.LongMonthNames, d.LongMonthNames);
  EXPECT_EQ(c.ShortDayNames, d.ShortDayNames);

  const MessageTexts& texts = this->rig_.OutputTexts();
  EXPECT_STREQ(profile.messages.out_of_memory, texts.out_of_memory);
  EXPECT_STREQ(profile.messages.file_not_found, texts.file_not_found);
  EXPECT_NE(profile.mask_folder_ends.find('/'), Text::npos);
  ASSERT_FALSE(profile.line_end.empty());
  EXPECT_EQ(profile.line_end.back(), '\n');
  EXPECT_EQ(profile.line_end, again.line_end);
}

// The local date and time in the pinned zone, every field in its range,
// and the same instant as milliseconds since 1970 UTC.
TYPED_TEST_P(HostServicesContract, TheClockReadsOneInstantTwoWays) {
  Clock& clock = this->rig_.clock();
  const std::int64_t before = clock.UnixMilliseconds();
  const LocalDateTime now = clock.Now();
  const std::int64_t after = clock.UnixMilliseconds();
  EXPECT_GE(now.year, 2020);
  ASSERT_GE(now.month, 1);
  ASSERT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, DaysInMonth(now.year, now.month));
  EXPECT_GE(now.hour, 0);
  EXPECT_LE(now.hour, 23);
  EXPECT_GE(now.minute, 0);
  EXPECT_LE(now.minute, 59);
  EXPECT_GE(now.second, 0);
  EXPECT_LE(now.second, 59);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LE(now.millisecond, 999);
  const std::int64_t local_ms =
      ((DaysSinceEpoch(now.year, now.month, now.day) * 24 + now.hour) * 60 +
       now.minute) *
          60000 +
      now.second * 1000 + now.millisecond;
  const std::int64_t utc_ms =
      local_ms - std::int64_t{this->rig_.ZoneMinutes()} * 60000;
  EXPECT_LE(before, utc_ms);
  EXPECT_LE(utc_ms, after);
  EXPECT_LE(before, after);
}

// Both streams take the bytes as they are (no line end turned into
// another, a NUL, a high byte, more than one write's worth); an event
// line goes to neither stream.
TYPED_TEST_P(HostServicesContract, TheConsoleWritesTheBytesAsTheyAre) {
  const std::string report = "EInOutError\x82\xaa foldersweep 0000ABCD\n" +
                             std::string(1, '\0') + "\xff\r\n";
  const std::string notice = "notice: the folder is not there\r\n\n";
  const std::string big(3 * (1 << 20) + 5, 'x');
  Console& console = this->rig_.console();
  const Streams streams = this->rig_.Captured([&] {
    console.WriteStdout(report);
    console.WriteStderr(notice);
    console.WriteStdout(big);
    console.WriteStdout("");
  });
  EXPECT_EQ(streams.out, report + big);
  EXPECT_EQ(streams.err, notice);

  const Streams events = this->rig_.Captured([&] {
    console.WriteEvent(EventLevel::kWarning, "the folder is not there");
    console.WriteEvent(EventLevel::kError, "cannot delete a.tmp: held");
  });
  EXPECT_EQ(events.out, "");
  EXPECT_EQ(events.err, "");
}

// Where nothing can take them, the writes are lost and nothing else
// happens: the process goes on (no signal ends it), and the streams,
// given back, take the next bytes.
TYPED_TEST_P(HostServicesContract, AConsoleNobodyReadsLosesOnlyItsBytes) {
  Console& console = this->rig_.console();
  int calls = 0;
  this->rig_.Broken([&] {
    console.WriteStderr("notice: nobody reads this\n");
    console.WriteStdout("the failure report\n");
    console.WriteEvent(EventLevel::kError, "nobody keeps this");
    ++calls;
  });
  EXPECT_EQ(calls, 1);
  const Streams after = this->rig_.Captured([&] {
    console.WriteStdout("out\n");
    console.WriteStderr("err\n");
  });
  EXPECT_EQ(after.out, "out\n");
  EXPECT_EQ(after.err, "err\n");
}

REGISTER_TYPED_TEST_SUITE_P(HostServicesContract, TheCommandLineAsStarted,
                            TheImageNamesItsFileAndPlaces,
                            TheProfileIsWholeAndSteady,
                            TheClockReadsOneInstantTwoWays,
                            TheConsoleWritesTheBytesAsTheyAre,
                            AConsoleNobodyReadsLosesOnlyItsBytes);

}  // namespace fsw::host_contract
