// The caps: the cut over a histogram, the two-second steps, the values of
// the keys, and whole runs over the in-memory host with each cap alone and
// together, the newest kept, the minimum age, caps that cannot be met, a
// file that changes between the listings, and the preview beside the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/calendar.h"
#include "fake/fake_host.h"
#include "lib/packed_time.h"
#include "preview/preview.h"
#include "run/program_info.h"
#include "run/run.h"
#include "settings/settings.h"
#include "settings/settings_notices.h"
#include "sweep/cap_sweep.h"

namespace fsw {
namespace {

struct CutCase {
  const char* what;
  std::vector<Tally> buckets;
  Need need;
  std::size_t at;
  Tally before;
  bool reached;
};

TEST(FindCut, Table) {
  const CutCase cases[] = {
      {"no need cuts nothing", {{2, 20}}, {0, 0}, 0, {0, 0}, true},
      {"met exactly by the first bucket's end",
       {{2, 20}, {1, 10}},
       {2, 0},
       0,
       {0, 0},
       true},
      {"one past the first bucket",
       {{2, 20}, {1, 10}},
       {3, 0},
       1,
       {2, 20},
       true},
      {"inside the second bucket",
       {{2, 20}, {4, 40}},
       {3, 0},
       1,
       {2, 20},
       true},
      {"bytes decide when files are met",
       {{5, 5}, {1, 100}},
       {1, 50},
       1,
       {5, 5},
       true},
      {"files decide when bytes are met",
       {{1, 100}, {3, 3}},
       {2, 50},
       1,
       {1, 100},
       true},
      {"empty buckets are passed",
       {{0, 0}, {0, 0}, {1, 7}},
       {1, 1},
       2,
       {0, 0},
       true},
      {"short of the need: every bucket",
       {{1, 1}, {1, 1}},
       {3, 0},
       2,
       {2, 2},
       false},
      {"no buckets at all", {}, {1, 0}, 0, {0, 0}, false},
  };
  for (const CutCase& c : cases) {
    const Cut cut = FindCut(c.buckets, c.need);
    EXPECT_EQ(cut.at, c.at) << c.what;
    EXPECT_EQ(cut.before.files, c.before.files) << c.what;
    EXPECT_EQ(cut.before.bytes, c.before.bytes) << c.what;
    EXPECT_EQ(cut.reached, c.reached) << c.what;
  }
}

std::int64_t Seconds(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return SecondsOfPacked(At(y, mo, d, h, mi, s));
}

// A midnight ends the day before, as a file at the age rule's cutoff is
// one it takes: the age rule and the caps then cut on the same days.
TEST(StepOf, MidnightEndsTheDayBefore) {
  struct Case {
    const char* what;
    std::int64_t seconds;
    std::size_t day, step;
  } cases[] = {
      {"the first packed moment", Seconds(1980, 1, 1), 0, kStepsPerDay - 1},
      {"two seconds after it", Seconds(1980, 1, 1, 0, 0, 2), 1, 0},
      {"the next midnight", Seconds(1980, 1, 2), 1, kStepsPerDay - 1},
      {"the last packed moment", Seconds(2107, 12, 31, 23, 59, 58),
       DayBuckets() - 1, kStepsPerDay - 2},
  };
  for (const Case& c : cases) {
    const TimeStep at = StepOf(c.seconds);
    EXPECT_EQ(at.day, c.day) << c.what;
    EXPECT_EQ(at.step, c.step) << c.what;
  }
}

// The histogram over the steps seen: whatever their order and spread, each
// step is counted in the one bucket that spans it, and the buckets are as
// narrow as the span allows.
TEST(StepHistogram, EachStepInTheBucketThatSpansIt) {
  const std::uint64_t last =
      StepIndex(StepOf(Seconds(2107, 12, 31, 23, 59, 58)));
  std::vector<std::uint64_t> falling, burst(1000, 77), wide;
  for (std::uint64_t s = 100; s > 0; --s) falling.push_back(s * 3);
  for (std::uint64_t s = 0; s < 40; ++s)
    wide.push_back(s * 97 % 40 * (last / 40));
  struct Case {
    const char* what;
    std::vector<std::uint64_t> steps;
    std::uint64_t width;
  } cases[] = {
      {"one step", {5}, 1},
      {"as many steps as buckets", {8, 15}, 1},
      {"one past them doubles the width", {8, 16}, 2},
      {"a lower step moves the buckets down", {20, 13, 17, 14}, 1},
      {"a step below the first packed moment's", {0, 7}, 1},
      {"falling steps widen as they spread", falling, 64},
      {"a burst in one step", burst, 1},
      {"the whole packed range, out of order", wide, std::uint64_t{1} << 28},
      {"the first and the last step", {0, last}, std::uint64_t{1} << 28},
  };
  for (const Case& c : cases) {
    StepHistogram h(8);
    for (std::uint64_t s : c.steps) h.Add(s, Tally{1, s});
    EXPECT_EQ(h.Width(), c.width) << c.what;
    ASSERT_EQ(h.Buckets().size(), 8u) << c.what;
    for (std::size_t b = 0; b < 8; ++b) {
      Tally want;
      for (std::uint64_t s : c.steps) {
        if (s >= h.FirstStep(b) && s - h.FirstStep(b) < h.Width()) {
          ++want.files;
          want.bytes += s;
        }
      }
      EXPECT_EQ(h.Buckets()[b].files, want.files) << c.what << ", bucket " << b;
      EXPECT_EQ(h.Buckets()[b].bytes, want.bytes) << c.what << ", bucket " << b;
    }
    std::uint64_t counted = 0;
    for (const Tally& t : h.Buckets()) counted += t.files;
    EXPECT_EQ(counted, c.steps.size()) << c.what;
  }
}

TEST(CapValues, SizesCountsAndAges) {
  struct SizeCase {
    const char* text;
    std::optional<std::uint64_t> size;
  } sizes[] = {
      {"0", 0},
      {"512", 512},
      {"4K", 4096},
      {"4k", 4096},
      {"3M", 3ull << 20},
      {"4G", 4ull << 30},
      {"1T", 1ull << 40},
      {"100B", 100},
      {"16777215T", 16777215ull << 40},
      {"16777216T", std::nullopt},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"4KB", std::nullopt},
      {"4 G", std::nullopt},
      {"-1", std::nullopt},
      {"G", std::nullopt},
      {"", std::nullopt},
      {"1.5G", std::nullopt},
  };
  for (const SizeCase& c : sizes)
    EXPECT_EQ(ConvertSize(c.text), c.size) << c.text;
  EXPECT_EQ(ConvertCount("100000"), 100000u);
  EXPECT_EQ(ConvertCount("10K"), std::nullopt);
  EXPECT_EQ(ConvertCount("+3"), std::nullopt);
  struct AgeCase {
    const char* text;
    std::optional<std::int64_t> seconds;
  } ages[] = {
      {"2", 2 * 86400},
      {"2d", 2 * 86400},
      {"2D", 2 * 86400},
      {"12h", 12 * 3600},
      {"0", 0},
      {"h", std::nullopt},
      {"2w", std::nullopt},
      {"-1", std::nullopt},
      {"11574074", 11574074ll * 86400},
      {"11574075", std::nullopt},
  };
  for (const AgeCase& c : ages)
    EXPECT_EQ(ConvertAge(c.text), c.seconds) << c.text;
}

TEST(CapValues, UnreadableOnesAreNoticesAndNearTyposSuggestThem) {
  struct Case {
    const char* settings;
    SettingsNoticeKind kind;
    const char* text;
  } cases[] = {
      {"[Folder]\nFolderName=d\nMaxSize=4Q\n",
       SettingsNoticeKind::kUnreadableCap,
       "night.ini line 3: MaxSize=4Q cannot be read as a size (bytes, or with "
       "K, M, G or T): "
       "no MaxSize applies"},
      {"[Folder]\nFolderName=d\nKeepFree=\n",
       SettingsNoticeKind::kUnreadableCap,
       "KeepFree= cannot be read as a size"},
      {"[Folder]\nFolderName=d\nMaxFiles=1e6\n",
       SettingsNoticeKind::kUnreadableCap,
       "MaxFiles=1e6 cannot be read as a count"},
      {"[Folder]\nFolderName=d\n[Period]\nMinAge=1w\n",
       SettingsNoticeKind::kUnreadableCap,
       "MinAge=1w cannot be read as an age (days, or hours with h)"},
      {"[Folder]\nFolderName=d\n[Period]\nKeepNewest=all\n",
       SettingsNoticeKind::kUnreadableCap,
       "KeepNewest=all cannot be read as a count"},
      {"[Folder]\nFolderName=d\nMaxSise=4G\n", SettingsNoticeKind::kUnknownKey,
       "did you mean MaxSize?"},
      {"[Folder]\nFolderName=d\nKeepNewest=3\n",
       SettingsNoticeKind::kKeyInOtherSection,
       "KeepNewest in [Folder] is not read: it belongs in [Period]"},
  };
  for (const Case& c : cases) {
    const auto found =
        FindSettingsNotices(ParseSettings(c.settings), "night.ini");
    ASSERT_EQ(found.size(), 1u) << c.settings;
    EXPECT_EQ(found[0].kind, c.kind) << c.settings;
    EXPECT_NE(found[0].text.find(c.text), Text::npos) << found[0].text;
  }
  // A key far from every cap's keeps the suggestion it always had.
  const auto far = FindSettingsNotices(
      ParseSettings("[Period]\nPreserveDays=30\n[Folder]\nKeepDays=3\n"),
      "night.ini");
  ASSERT_EQ(far.size(), 2u);
  EXPECT_NE(far[0].text.find("did you mean PreservePeriod?"), Text::npos);
  EXPECT_NE(far[1].text.find("did you mean FolderName?"), Text::npos)
      << far[1].text;
  const auto slip =
      FindSettingsNotices(ParseSettings("[Period]\nMaxAge=3\n"), "night.ini");
  ASSERT_EQ(slip.size(), 1u);
  EXPECT_NE(slip[0].text.find("did you mean MinAge?"), Text::npos)
      << slip[0].text;
}

// A folder of files a day apart, 100 bytes each, the oldest first in name
// and in time but listed newest first, so the order of deletion is the
// job's own and not the listing's.
class Caps : public ::testing::Test {
 protected:
  Caps() { Reset(); }
  // A fresh host at 2024-03-20 12:00 with an empty /data.
  void Reset() {
    host = FakeHost();
    host.now = LocalDateTime{2024, 3, 20, 12, 0, 0, 0};
    host.argument1 = "night";
    host.AddDir("/data");
  }
  void Settings(const std::string& keys) {
    host.AddFile("/start/night.ini", At(2024, 1, 1), kAttrArchive,
                 "[Folder]\nFolderName=/data\n" + keys);
  }
  // f01 is 2024-03-01 10:00, f02 a day later, and so on.
  void Days(int count, std::size_t size = 100) {
    for (int i = count; i >= 1; --i) {
      char name[8];
      std::snprintf(name, sizeof name, "f%02d", i);
      host.AddFile(std::string("/data/") + name, At(2024, 3, i, 10),
                   kAttrArchive, std::string(size, 'x'));
    }
  }
  int Run() {
    Host h = host.host();
    return RunJob(h, host.profile, nullptr, Program::kJob);
  }
  std::vector<std::string> Deleted() const { return host.deleted; }
  std::string Log() const { return host.Content("/start/night.log"); }
  FakeHost host;
};

using Paths = std::vector<std::string>;

// Each cap alone and together; PreservePeriod long enough that the age
// rule takes nothing but what a case says.
TEST_F(Caps, EachCapAloneAndTogether) {
  struct Case {
    const char* what;
    const char* keys;
    std::uint64_t free_bytes;
    Paths deleted;
  } cases[] = {
      {"a size cap: 1000 bytes of 1500 stay",
       "MaxSize=1000\n",
       1ull << 40,
       {"/data/f01", "/data/f02", "/data/f03", "/data/f04", "/data/f05"}},
      {"a size cap with a suffix",
       "MaxSize=1K\n",
       1ull << 40,
       {"/data/f01", "/data/f02", "/data/f03", "/data/f04", "/data/f05"}},
      {"a count cap",
       "MaxFiles=12\n",
       1ull << 40,
       {"/data/f01", "/data/f02", "/data/f03"}},
      {"a free-space floor",
       "KeepFree=1000\n",
       750,
       {"/data/f01", "/data/f02", "/data/f03"}},
      {"the floor met already", "KeepFree=1000\n", 1000, {}},
      {"the caps together: the hardest decides",
       "MaxFiles=14\nMaxSize=1300\nKeepFree=1200\n",
       900,
       {"/data/f01", "/data/f02", "/data/f03"}},
      {"caps not exceeded", "MaxSize=1500\nMaxFiles=15\n", 1ull << 40, {}},
  };
  for (const Case& c : cases) {
    Reset();
    Settings(std::string(c.keys) + "[Period]\nPreservePeriod=60\n");
    Days(15);
    host.room.free_bytes = c.free_bytes;
    EXPECT_EQ(Run(), 0) << c.what;
    Paths deleted = Deleted();
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, c.deleted) << c.what;
    EXPECT_EQ(host.err, "") << c.what;
    // Each deletion a delete line, all counted.
    EXPECT_NE(Log().find(" -- DelCount: " + std::to_string(c.deleted.size()) +
                         "\r\n"),
              std::string::npos)
        << c.what;
  }
}

// The age rule goes first, and its files count towards the caps; what is
// left over the cap goes oldest first.
TEST_F(Caps, TheAgeRuleTakesItsFilesFirst) {
  Settings("MaxFiles=10\n[Period]\nPreservePeriod=17\n");  // cutoff 2024-03-03
  Days(15);
  EXPECT_EQ(Run(), 0);
  // In the listing's order (newest first here), the cut's own step last.
  EXPECT_EQ(Deleted(), (Paths{"/data/f04", "/data/f03", "/data/f02",
                              "/data/f01", "/data/f05"}));
  const std::string log = Log();
  EXPECT_NE(log.find(" -- Delete: f04\r\n -- Delete: f03\r\n -- Delete: f02\r\n"
                     " -- Delete: f01\r\n -- Delete: f05\r\n"),
            std::string::npos);
  EXPECT_NE(log.find(" -- DelCount: 5\r\n"), std::string::npos);
}

// Ties by name: files of one time go in the order of their names, whatever
// the listing's order, and only as many as the cap needs.
TEST_F(Caps, TiesGoByName) {
  Settings("MaxFiles=2\n[Period]\nPreservePeriod=60\n");
  for (const char* name : {"c", "a", "d", "b"})
    host.AddFile(std::string("/data/") + name, At(2024, 3, 5, 8), kAttrArchive,
                 "x");
  host.AddFile("/data/newer", At(2024, 3, 6), kAttrArchive, "x");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Deleted(), (Paths{"/data/a", "/data/b", "/data/c"}));
}

// Two files of one day but different times: the older goes first though
// its name comes later.
TEST_F(Caps, WithinADayTheOlderGoesFirst) {
  Settings("MaxFiles=1\n[Period]\nPreservePeriod=60\n");
  host.AddFile("/data/a-late", At(2024, 3, 5, 23, 0, 0), kAttrArchive, "x");
  host.AddFile("/data/z-early", At(2024, 3, 5, 0, 0, 2), kAttrArchive, "x");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Deleted(), (Paths{"/data/z-early"}));
}

// The newest are kept by the age rule too: a producer that stopped keeps
// its last files, and no cap takes them.
TEST_F(Caps, KeptNewestSurviveTheAgeRuleAndTheCaps) {
  Settings("[Period]\nPreservePeriod=1\nKeepNewest=3\n");
  Days(15);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host.Names("/data"), (Paths{"f15", "f14", "f13"}));
  EXPECT_EQ(host.list_calls, 2) << "newest found, then one deleting listing";

  Reset();
  Settings("MaxFiles=0\n[Period]\nPreservePeriod=60\nKeepNewest=2\n");
  Days(5);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host.Names("/data"), (Paths{"f05", "f04"}));
  // What could not go is said, and the run ends normally.
  EXPECT_NE(
      host.err.find(
          "the caps are not met: 5 files and 0 bytes were to go, 3 files"),
      std::string::npos)
      << host.err;
}

// Under the minimum age no cap takes anything; a cap it keeps from being
// met is told.
TEST_F(Caps, MinimumAgeHoldsTheCapsBack) {
  struct Case {
    const char* min_age;
    Paths left;
    bool told;
  } cases[] = {
      {"MinAge=10",
       {"f10", "f09", "f08", "f07", "f06", "f05", "f04", "f03"},
       true},
      {"MinAge=241h",
       {"f10", "f09", "f08", "f07", "f06", "f05", "f04", "f03", "f02"},
       true},
      {"MinAge=0", {"f10", "f09"}, false},
  };
  for (const Case& c : cases) {
    Reset();
    host.now = LocalDateTime{2024, 3, 12, 10, 0, 0, 0};
    Settings(std::string("MaxFiles=2\n[Period]\nPreservePeriod=60\n") +
             c.min_age + "\n");
    Days(10);
    EXPECT_EQ(Run(), 0) << c.min_age;
    EXPECT_EQ(host.Names("/data"), c.left) << c.min_age;
    EXPECT_EQ(host.err.find("the caps are not met") != std::string::npos,
              c.told)
        << c.min_age << ": " << host.err;
  }
}

// What a mask keeps, an attribute protects or is no plain file is neither
// counted nor taken; when only such files are over the cap, it is told.
TEST_F(Caps, ProtectedFilesAreNeitherCountedNorTaken) {
  Settings("OffFile=f01\nMaxFiles=1\n[Period]\nPreservePeriod=60\n");
  Days(3);
  host.AddFile("/data/ro", At(2024, 2, 1), kAttrReadOnly, "x");
  host.AddDir("/data/sub");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Deleted(), (Paths{"/data/f02"}));
  EXPECT_EQ(host.err, "");
}

// A file rewritten between the listings is judged as it is when the
// deleting listing reaches it: the caps do not take it for its old time.
TEST_F(Caps, AFileRewrittenInFlightIsJudgedAnew) {
  Settings("MaxFiles=3\n[Period]\nPreservePeriod=60\n");
  Days(5);
  host.on_listing = [](FakeHost& h, int listing) {
    if (listing == 2) h.Rewrite("/data/f01", At(2024, 3, 20, 11), 100);
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Deleted(), (Paths{"/data/f02"}));
  EXPECT_TRUE(host.Has("/data/f01"));
  EXPECT_EQ(host.list_calls, 2);
  // One was to go beside it and did not: told.
  EXPECT_NE(host.err.find("the caps are not met: 2 files"), std::string::npos)
      << host.err;
}

// A cut's bucket of more files than the sweep holds is refined by a listing
// of its own, down to two-second steps; one step of more files than that
// gives up the rest of it, told, rather than memory.
TEST_F(Caps, ACrowdedBucketIsRefinedInStepsAndACrowdedStepBounded) {
  Settings("MaxFiles=11\n[Period]\nPreservePeriod=20000\n");
  const int crowd = static_cast<int>(kStepNamesHeld) + 10;
  // One file decades older, left by the age rule, stretches the buckets
  // over days, so the day below falls in one of them; the caps take it first.
  host.AddFile("/data/old", At(1990, 1, 1, 10));
  char name[16];
  for (int i = 0; i < crowd;
       ++i) {  // 2024-03-05, two to a step from 00:00:02 on
    std::snprintf(name, sizeof name, "/data/d%06d", crowd - 1 - i);
    const int s = 2 * (i / 2 + 1);
    host.AddFile(name, At(2024, 3, 5, s / 3600, s / 60 % 60, s % 60));
  }
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host.list_calls, 3);
  ASSERT_EQ(host.Names("/data").size(), 11u);
  // The newest stay: the lowest names, written last; of the two in the
  // cut's step the one of the lower name goes.
  EXPECT_EQ(host.Names("/data").front(), "d000011");
  EXPECT_TRUE(host.Has("/data/d000000"));
  EXPECT_FALSE(host.Has("/data/d000010"));
  EXPECT_EQ(host.err, "");

  Reset();
  Settings("MaxFiles=2\n[Period]\nPreservePeriod=60\n");
  for (int i = 0; i < crowd; ++i) {
    std::snprintf(name, sizeof name, "/data/s%06d", i);
    host.AddFile(name, At(2024, 3, 5, 8));
  }
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host.deleted.size(), kStepNamesHeld);
  EXPECT_EQ(host.deleted.front(), "/data/s000000");
  EXPECT_EQ(host.deleted.back(), "/data/s065535");
  EXPECT_NE(host.err.find("the caps are not met: 65544 files"),
            std::string::npos)
      << host.err;
}

// Where others may add files, a cap would let any of them push the others'
// files out: only the age rule and KeepNewest run, and that is told.
TEST_F(Caps, NoCapInAFolderOthersMayWrite) {
  Settings(
      "MaxFiles=1\nKeepFree=10G\n[Period]\nPreservePeriod=12\nKeepNewest=1\n");
  Days(10);
  host.room.others_write = true;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host.Names("/data"), (Paths{"f10", "f09", "f08"}));
  EXPECT_NE(
      host.err.find("folder /data may be written by others: MaxSize, MaxFiles, "
                    "KeepFree and KeepFreeFiles are not applied there"),
      std::string::npos)
      << host.err;
  // A folder the host cannot measure counts as one others may write.
  Reset();
  Settings("MaxFiles=1\n[Period]\nPreservePeriod=60\n");
  Days(3);
  host.fail_by_kind = true;
  host.fail_kind = FakeCall::kMeasureFolder;
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(host.deleted.empty());
  EXPECT_NE(host.err.find("folder /data cannot be measured: fake error 101"),
            std::string::npos)
      << host.err;
}

TEST_F(Caps, NoCountOfFreeEntriesIsTold) {
  Settings("KeepFreeFiles=100\n[Period]\nPreservePeriod=60\n");
  Days(3);
  host.room.files_counted = false;
  host.room.free_files = 0;
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(host.deleted.empty());
  EXPECT_NE(host.err.find(
                "keeps no count of free entries: KeepFreeFiles is not applied"),
            std::string::npos);
}

// A listing that breaks off before the cut is known: the caps are left
// out (they might cut anywhere), the age rule still runs.
TEST_F(Caps, ABrokenFirstListingLeavesTheCapsOut) {
  Settings("MaxFiles=1\n[Period]\nPreservePeriod=17\n");
  Days(5);
  host.on_listing = [](FakeHost& h, int listing) {
    if (listing == 1) {
      h.fail_by_kind = true;
      h.fail_kind = FakeCall::kListEntry;
      h.fail_nth = 2;
    } else {
      h.fail_by_kind = false;
    }
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Deleted(), (Paths{"/data/f02", "/data/f01"}));
  EXPECT_NE(
      host.err.find(
          "a listing of the folder broke off: the caps were not applied\n"),
      std::string::npos)
      << host.err;

  // With newest to keep, which that listing never found, nothing goes.
  Reset();
  Settings("[Period]\nPreservePeriod=1\nKeepNewest=2\n");
  Days(5);
  host.on_listing = [](FakeHost& h, int listing) {
    h.fail_by_kind = listing == 1;
    h.fail_kind = FakeCall::kListEntry;
    h.fail_nth = 2;
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Deleted().empty());
  EXPECT_EQ(
      host.err,
      "foldersweep: night: a listing of the folder broke off: the caps were "
      "not applied, nor the age rule, which spares the newest\n");
}

// --check shows the caps, today's totals and what they would take, and
// deletes nothing.
TEST_F(Caps, CheckShowsTheCapsAndTheirTake) {
  Settings(
      "MaxSize=1K\nMaxFiles=x\n[Period]\nPreservePeriod=17\nMinAge="
      "2\nKeepNewest=1\n");
  Days(15);
  host.SetArguments({"--check", "night"});
  Host h = host.host();
  EXPECT_EQ(RunProgram(h, host.profile, RunPreview), 1);
  EXPECT_TRUE(host.deleted.empty());
  for (const char* line :
       {"MaxSize:        1024 bytes\n", "MaxFiles:       none\n",
        "MinAge:         48 hours", "KeepNewest:     1 files",
        "never in a folder others may write",
        "caps today:     15 files (1500 bytes) the caps count, 2 (200 bytes) "
        "go by age, "
        "1099511627776 bytes and 1048576 entries free\n",
        "caps would take: at most 3 files (300 bytes) for 0 files and 276 "
        "bytes to go; "
        "1 kept as the newest\n",
        "MaxFiles=x cannot be read as a count"})
    EXPECT_NE(host.out.find(line), std::string::npos) << line << "\n"
                                                      << host.out;
}

// The preview says what the job then does, with the caps and the newest.
TEST_F(Caps, ThePreviewEqualsTheJob) {
  Settings(
      "MaxSize=400\n[Period]\nPreservePeriod=14\nKeepNewest=2\nMinAge=1\n");
  Days(12);
  for (const char* name : {"t-b", "t-a"})
    host.AddFile(std::string("/data/") + name, At(2024, 3, 4, 10), kAttrArchive,
                 std::string(100, 'y'));
  FakeHost preview = host;
  Host p = preview.host();
  ASSERT_EQ(RunPreview(p, preview.profile), 0);
  EXPECT_TRUE(preview.deleted.empty());
  ASSERT_EQ(Run(), 0);
  std::string lines;
  for (const std::string& path : host.deleted)
    lines += " -- Delete: " + path.substr(6) + "\r\n";
  EXPECT_NE(preview.out.find(
                lines + " -- DelCount: " + std::to_string(host.deleted.size())),
            std::string::npos)
      << preview.out;
  EXPECT_EQ(
      host.deleted,
      (Paths{"/data/f07", "/data/f06", "/data/f05", "/data/f04", "/data/f03",
             "/data/f02", "/data/f01", "/data/t-b", "/data/t-a", "/data/f08"}));
  EXPECT_NE(preview.out.find("Would delete: 10 (1000 bytes)\r\n"),
            std::string::npos);
  EXPECT_NE(
      preview.out.find(
          "Kept by age: 2\r\nOf those deleted, by the caps: 3 (300 bytes)\r\n"
          "Kept as the newest: 2\r\n"),
      std::string::npos)
      << preview.out;
}

}  // namespace
}  // namespace fsw
