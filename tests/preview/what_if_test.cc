// The preview's what-if table: its rows, its counts from the sweep's own
// rulings over a folder of known ages, its text, and the preview's output
// with and without --what-if.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/calendar.h"
#include "fake/fake_host.h"
#include "lib/packed_time.h"
#include "preview/preview.h"

namespace fsw {
namespace {

std::vector<std::int64_t> Days(const std::vector<WhatIfRow>& rows) {
  std::vector<std::int64_t> days;
  for (const WhatIfRow& r : rows) days.push_back(r.days);
  return days;
}

std::vector<std::int64_t> Marked(const std::vector<WhatIfRow>& rows) {
  std::vector<std::int64_t> days;
  for (const WhatIfRow& r : rows)
    if (r.configured) days.push_back(r.days);
  return days;
}

TEST(WhatIfRows, FixedPeriodsAndTheConfiguredOneMarked) {
  using V = std::vector<std::int64_t>;
  const V fixed = {0, 1, 3, 7, 14, 30, 60, 90, 180, 365};
  struct Case {
    std::int64_t configured;
    V days;
  };
  const Case kCases[] = {
      {7, fixed},
      {0, fixed},
      {365, fixed},
      {45, {0, 1, 3, 7, 14, 30, 45, 60, 90, 180, 365}},
      {2, {0, 1, 2, 3, 7, 14, 30, 60, 90, 180, 365}},
      {400, {0, 1, 3, 7, 14, 30, 60, 90, 180, 365, 400}},
      {2147483648LL, {0, 1, 3, 7, 14, 30, 60, 90, 180, 365, 2147483648LL}},
  };
  for (const Case& c : kCases) {
    const std::vector<WhatIfRow> rows = WhatIfRows(c.configured);
    EXPECT_EQ(Days(rows), c.days) << c.configured;
    EXPECT_EQ(Marked(rows), V{c.configured}) << c.configured;
  }
}

TEST(WhatIfText, ColumnsBarsScaledToTheLargestCountAndTheMark) {
  const std::vector<WhatIfRow> rows = {
      {0, false, 1000, 123456789012},
      {7, true, 500, 5},
      {30, false, 1, 1},
      {365, false, 0, 0},
  };
  EXPECT_EQ(WhatIfText(rows),
            "What if PreservePeriod were (files and bytes a run would delete "
            "today):\r\n"
            "        days       files                 bytes\r\n"
            "           0        1000          123456789012  " +
                std::string(40, '#') +
                "\r\n"
                "*          7         500                     5  " +
                std::string(20, '#') +
                "\r\n"
                "          30           1                     1  #\r\n"
                "         365           0                     0\r\n"
                "* the configured PreservePeriod\r\n");
  EXPECT_EQ(WhatIfText({}), "");
  // Nothing to delete at all: no bars, no division by zero.
  EXPECT_EQ(WhatIfText({{7, true, 0, 0}}).find('#'), std::string::npos);
}

// Today 2024-03-07. Each file with the rows that count it.
class WhatIfFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    host.now = LocalDateTime{2024, 3, 7, 21, 5, 3, 0};
    host.argument1 = "--what-if";
    host.argument2 = "night";
    host.AddDir("/data");
    host.AddFile("/data/today0", At(2024, 3, 7), kAttrArchive, "1");  // 0
    host.AddFile("/data/today1", At(2024, 3, 7, 0, 0, 2), kAttrArchive,
                 "x");  // none
    host.AddFile("/data/day2", At(2024, 3, 5, 12), kAttrArchive,
                 std::string(10, 'x'));  // 0, 1
    host.AddFile("/data/day16", At(2024, 2, 20, 10), kAttrArchive,
                 std::string(100, 'x'));  // up to 14
    host.AddFile("/data/year", At(2023, 1, 1), kAttrArchive,
                 std::string(1000, 'x'));  // all
    // Never counted, whatever the period: a masked, a read-only and a
    // hidden file, and a folder.
    host.AddFile("/data/old.keep", At(2001, 1, 1), kAttrArchive, "kept");
    host.AddFile("/data/ro", At(2001, 1, 1), kAttrReadOnly | kAttrArchive,
                 "ro");
    host.AddFile("/data/.h", At(2001, 1, 1), kAttrHidden, "h");
    host.AddDir("/data/sub");
  }
  void Settings(const std::string& period) {
    host.AddFile("/start/night.ini", At(2024, 1, 1), kAttrArchive,
                 "[Folder]\nFolderName=/data\nOffFile=*.keep\n[Period]\n"
                 "PreservePeriod=" +
                     period + "\n");
  }
  int Run() {
    Host h = host.host();
    return RunPreview(h, host.profile);
  }
  // The rows as the output shows them: days, files, bytes, marked.
  struct Shown {
    std::int64_t days, files, bytes;
    bool marked;
    bool operator==(const Shown&) const = default;
  };
  std::vector<Shown> ShownRows() const {
    std::vector<Shown> rows;
    const std::size_t at = host.out.find("What if PreservePeriod");
    if (at == std::string::npos) return rows;
    std::size_t pos = host.out.find("\r\n", host.out.find("\r\n", at) + 2) + 2;
    for (;;) {
      const std::size_t end = host.out.find("\r\n", pos);
      const std::string line = host.out.substr(pos, end - pos);
      pos = end + 2;
      if (line.rfind("* the", 0) == 0) break;
      Shown s{};
      s.marked = line[0] == '*';
      long long d = 0, f = 0, b = 0;
      EXPECT_EQ(std::sscanf(line.c_str() + 2, "%lld %lld %lld", &d, &f, &b), 3)
          << line;
      s.days = d, s.files = f, s.bytes = b;
      rows.push_back(s);
    }
    return rows;
  }
  std::uint64_t WouldDelete(std::uint64_t* bytes) const {
    unsigned long long n = 0, b = 0;
    const std::size_t at = host.out.find("Would delete: ");
    EXPECT_NE(at, std::string::npos);
    std::sscanf(host.out.c_str() + at, "Would delete: %llu (%llu bytes)", &n,
                &b);
    *bytes = b;
    return n;
  }
  FakeHost host;
};

TEST_F(WhatIfFolder, KnownAgesGiveKnownRows) {
  Settings("45");
  ASSERT_EQ(Run(), 0);
  const std::vector<Shown> want = {
      {0, 4, 1111, false},   {1, 3, 1110, false},  {3, 2, 1100, false},
      {7, 2, 1100, false},   {14, 2, 1100, false}, {30, 1, 1000, false},
      {45, 1, 1000, true},   {60, 1, 1000, false}, {90, 1, 1000, false},
      {180, 1, 1000, false}, {365, 1, 1000, false}};
  EXPECT_EQ(ShownRows(), want) << host.out;
  EXPECT_TRUE(host.deleted.empty());
  EXPECT_TRUE(host.log_writes.empty());
  EXPECT_FALSE(host.Has("/start/night.log"));
}

// For every configured value: its row is the summary's "Would delete", and
// a shorter period never deletes fewer files or bytes.
TEST_F(WhatIfFolder,
       ConfiguredRowIsTheSummaryAndCountsNeverFallAsThePeriodShortens) {
  for (const char* period :
       {"0", "1", "2", "7", "15", "16", "-3", "400", "x", "-2147483648"}) {
    SCOPED_TRACE(period);
    host = FakeHost();
    SetUp();
    Settings(period);
    ASSERT_EQ(Run(), 0);
    const std::vector<Shown> rows = ShownRows();
    ASSERT_FALSE(rows.empty()) << host.out;
    std::uint64_t bytes = 0;
    const std::uint64_t files = WouldDelete(&bytes);
    int marked = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].marked) {
        ++marked;
        EXPECT_EQ(static_cast<std::uint64_t>(rows[i].files), files);
        EXPECT_EQ(static_cast<std::uint64_t>(rows[i].bytes), bytes);
      }
      if (i > 0) {
        EXPECT_LT(rows[i - 1].days, rows[i].days);
        EXPECT_GE(rows[i - 1].files, rows[i].files);
        EXPECT_GE(rows[i - 1].bytes, rows[i].bytes);
      }
    }
    EXPECT_EQ(marked, 1);
  }
}

// --what-if adds the table and changes nothing before it; the same job
// without it prints what it always printed.
TEST_F(WhatIfFolder, WithoutTheOptionTheOutputIsUnchanged) {
  Settings("7");
  ASSERT_EQ(Run(), 0);
  const std::string with = host.out;
  host = FakeHost();
  SetUp();
  Settings("7");
  host.argument1 = "night";
  host.argument2.clear();
  ASSERT_EQ(Run(), 0);
  const std::string without = host.out;
  ASSERT_EQ(with.rfind(without, 0), 0u) << with;
  EXPECT_EQ(with.substr(without.size()).rfind("What if PreservePeriod", 0), 0u);
  EXPECT_EQ(without.find("What if"), std::string::npos);
  EXPECT_NE(without.find("Start of night <"), std::string::npos);
}

TEST_F(WhatIfFolder, EarlyExitAndFailureShowNoTable) {
  // No settings file: an early exit, no sweep, no table.
  ASSERT_EQ(Run(), 0);
  EXPECT_NE(host.out.find("NotFound Ini-File (night.ini)"), std::string::npos);
  EXPECT_EQ(host.out.find("What if"), std::string::npos);
  host = FakeHost();
  SetUp();
  Settings("7");
  host.AddFile("/data/zz-bad", 0);  // no valid date: the run fails
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(host.out.find("What if"), std::string::npos);
}

// Without a job after it, the job is named after the program, as always.
TEST_F(WhatIfFolder, AloneItPreviewsTheProgramsOwnJob) {
  host.argument2.clear();
  host.executable_path = "night-preview";
  Settings("7");
  ASSERT_EQ(Run(), 0);
  EXPECT_NE(host.out.find("Start of night <"), std::string::npos);
  EXPECT_NE(host.out.find("What if PreservePeriod"), std::string::npos);
}

}  // namespace
}  // namespace fsw
