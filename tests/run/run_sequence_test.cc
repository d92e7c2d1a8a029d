// Whole runs over the in-memory host: every way a run can end, and every
// host call failed in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/calendar.h"
#include "fake/fake_host.h"
#include "lib/packed_time.h"
#include "run/program_info.h"
#include "run/run.h"
#include "lib/case_names.h"

namespace fsw {
namespace {

const char kStamp[] = " <3/7/24 9:05:03 pm>";
const char kReportPrefix[] =
    "がモジュール foldersweep の 0040A1B2 で発生しました。\n";

class RunSequence : public ::testing::Test {
 protected:
  RunSequence() {
    host.now = LocalDateTime{2024, 3, 7, 21, 5, 3, 250};
    host.argument1 = "night";
  }
  void Settings(const std::string& text) {
    host.AddFile("/start/night.ini", At(2024, 1, 1), kAttrArchive, text);
  }
  int Run() {
    Host h = host.host();
    return RunJob(h, host.profile, nullptr, Program::kJob);
  }
  std::string Log() const { return host.Content("/start/night.log"); }
  static std::string Lines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
  }
  FakeHost host;
};

TEST_F(RunSequence, SettingsMissing) {
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Log(), Lines({std::string("Start of night") + kStamp,
                          " -- NotFound Ini-File (night.ini)",
                          std::string("End of   night") + kStamp}));
  EXPECT_EQ(host.out, "");
}

TEST_F(RunSequence, FolderNamedLikeTheSettingsCountsAsMissing) {
  host.AddDir("/start/night.ini");
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(Log().find(" -- NotFound Ini-File (night.ini)\r\n"),
            std::string::npos);
}

TEST_F(RunSequence, EmptyFolderName) {
  Settings("[Folder]\r\nFolderName=\r\nOffFile=*\r\n");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Log(), Lines({std::string("Start of night") + kStamp,
                          " -- Abnormal Folder-Section",
                          std::string("End of   night") + kStamp}));
}

TEST_F(RunSequence, FolderMissingLeavesTheDirectory) {
  Settings("[Folder]\nFolderName=\"/data\"\n");
  host.AddDir("/data");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Log(), Lines({std::string("Start of night") + kStamp,
                          " -- NotFound Target-Folder (\"/data\")",
                          std::string("End of   night") + kStamp}));
  EXPECT_EQ(host.cwd, "/start");
  EXPECT_TRUE(host.deleted.empty());
  // Simply not there: told as written and as the host resolves it.
  EXPECT_EQ(host.err,
            "foldersweep: night: folder \"/data\" (/start/\"/data\") not "
            "found: nothing swept\n");
}

// A folder the host refuses to enter ends the run as a missing one does;
// the reason goes to standard error alone, never into the log or onto
// standard output.
TEST_F(RunSequence, RefusedFolderIsToldOnStandardError) {
  Settings("[Folder]\nFolderName=/tmp/applogs\n");
  host.AddDir("/tmp/applogs");
  host.AddFile("/tmp/applogs/old", At(2020, 1, 1));
  host.refused_folders["/tmp/applogs"] =
      "link /tmp/applogs of uid 2101 leads to a folder of uid 0";
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Log(), Lines({std::string("Start of night") + kStamp,
                          " -- NotFound Target-Folder (/tmp/applogs)",
                          std::string("End of   night") + kStamp}));
  EXPECT_EQ(host.err,
            "foldersweep: night: /tmp/applogs not entered: "
            "link /tmp/applogs of uid 2101 leads to a folder of uid 0\n");
  EXPECT_EQ(host.out, "");
  EXPECT_EQ(host.cwd, "/start");
  EXPECT_TRUE(host.deleted.empty());
}

// The reason holds paths the walk built from link texts: a name there may
// not begin a line of its own in cron's mail or the journal, nor drive a
// terminal. Where names are UTF-8, the C1 controls and the line separators
// are shown too; a Windows code page spells none of these, so its bytes
// stay as they are.
TEST_F(RunSequence, RefusalNoticeIsOneLineWhateverTheNamesHold) {
  const std::string name =
      "a\nfoldersweep: night: backups not entered: No space left on "
      "device\n\x1b[2K\rx"
      "\xc2\x85\xe2\x80\xa8\xe2\x80\xa9\x7f\xc2\x9b";
  Settings("[Folder]\nFolderName=/home/u/logs\n");
  host.AddDir("/home/u/logs");
  host.refused_folders["/home/u/logs"] =
      "/home/u/" + name +
      "/../.. of uid 0 is reached from a folder of uid 4242";
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host.err,
            "foldersweep: night: /home/u/logs not entered: "
            "/home/u/a?foldersweep: night: "
            "backups not entered: No space left on device??[2K?x?????"
            "/../.. of uid 0 is reached "
            "from a folder of uid 4242\n");
  EXPECT_EQ(NotEnteredNotice("foldersweep", "ni\rght",
                             "C:\\a\x1b" + name.substr(name.size() - 11),
                             "x\x85", "\r\n", ShownTextRule{false}),
            "foldersweep: ni?ght: C:\\a?" + name.substr(name.size() - 11, 8) +
                "?" + name.substr(name.size() - 2) + " not entered: x\x85\r\n");
}

TEST_F(RunSequence, CompleteRun) {
  Settings(
      "[Folder]\nFolderName=../data\nOffFile=*.LOG, keep.txt\n"
      "[Period]\nPreservePeriod=-7\n");
  host.AddDir("/data");
  host.AddFile("/data/old.tmp",
               At(2024, 2, 29, 0, 0, 0));          // exactly the cutoff
  host.AddFile("/data/x.log", At(2020, 1, 1));     // masked
  host.AddFile("/data/keep.txt", At(2020, 1, 1));  // masked
  host.AddFile("/data/new.tmp", At(2024, 2, 29, 0, 0, 2));  // too young
  host.AddFile("/data/ro.tmp", At(2020, 1, 1), kAttrReadOnly | kAttrArchive);
  host.AddFile("/data/hidden", At(2020, 1, 1), kAttrHidden);
  host.AddFile("/data/sys", At(2020, 1, 1), kAttrSystem);
  host.AddFile("/data/plain", At(2020, 1, 1), 0x80);  // a higher bit only
  host.AddDir("/data/sub");
  host.AddFile("/data/sub/deep.tmp", At(2020, 1, 1));
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Log(),
            Lines({std::string("Start of night") + kStamp,
                   " -- Delete: old.tmp", " -- Delete: plain",
                   " -- DelCount: 2", std::string("End of   night") + kStamp}));
  EXPECT_EQ(host.deleted,
            (std::vector<std::string>{"/data/old.tmp", "/data/plain"}));
  EXPECT_EQ(host.cwd, "/data");  // never changed back
  EXPECT_EQ(host.out, "");
  // The masks' listing of the folder served the sweep too.
  EXPECT_EQ(host.list_calls, 1);
}

TEST_F(RunSequence, NothingToDeleteLogsThreeLines) {
  Settings("[Folder]\nFolderName=/data\n");
  host.AddDir("/data");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Log(),
            Lines({std::string("Start of night") + kStamp, " -- DelCount: 0",
                   std::string("End of   night") + kStamp}));
}

TEST_F(RunSequence, FarPeriodsDeleteNothing) {
  for (const char* period : {"2147483647", "-2147483648", "$80000000"}) {
    FakeHost fresh;
    fresh.now = host.now;
    fresh.argument1 = "night";
    fresh.AddFile(
        "/start/night.ini", At(2024, 1, 1), kAttrArchive,
        std::string("[Folder]\nFolderName=/d\n[Period]\nPreservePeriod=") +
            period + "\n");
    fresh.AddDir("/d");
    fresh.AddFile("/d/a", At(1980, 1, 1));
    Host h = fresh.host();
    EXPECT_EQ(RunJob(h, fresh.profile, nullptr, Program::kJob), 0) << period;
    EXPECT_TRUE(fresh.deleted.empty()) << period;
    EXPECT_NE(fresh.Content("/start/night.log").find(" -- DelCount: 0\r\n"),
              std::string::npos);
  }
}

TEST_F(RunSequence, JobNameFromArgumentPath) {
  host.argument1 = "jobs/night.ini";
  host.AddDir("/start/jobs");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host.Content("/start/jobs/night.log"),
            Lines({std::string("Start of jobs/night") + kStamp,
                   " -- NotFound Ini-File (jobs/night.ini)",
                   std::string("End of   jobs/night") + kStamp}));
}

TEST_F(RunSequence, JobNameFromTheExecutable) {
  host.argument1 = ".ini";
  host.executable_path = "nightly";
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(host.Has("/start/nightly.log"));
}

TEST_F(RunSequence, LogCannotBeCreated) {
  Settings("[Folder]\nFolderName=/data\n");
  host.AddDir("/data");
  host.AddFile("/data/a", At(2000, 1, 1));
  host.AddFile("/start/night.log", 0, kAttrReadOnly, "old log");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(host.out, std::string("EInOutError") + kReportPrefix +
                          "I/O エラー (103).\r\n");
  EXPECT_EQ(Log(), "old log");
  EXPECT_TRUE(host.deleted.empty());
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(),
                       FakeCall::kReadWholeFile),
            0);
}

TEST_F(RunSequence, SettingsCannotBeOpened) {
  Settings("[Folder]\nFolderName=/data\n");
  host.AddDir("/data");
  host.AddFile("/data/a", At(2000, 1, 1));
  host.fail_by_kind = true;
  host.fail_kind = FakeCall::kReadWholeFile;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Log(), Lines({std::string("Start of night") + kStamp,
                          std::string("End of   night") + kStamp}));
  EXPECT_EQ(host.out, std::string("EFOpenError") + kReportPrefix +
                          "ファイル night.ini は開けません.\r\n");
  EXPECT_TRUE(host.deleted.empty());
}

// The host's table decides the bytes of the whole report, the message's own
// file name passed through as it is.
TEST_F(RunSequence, ReportInTheHostsCharacterSet) {
  host.argument1 = "\x95\x5c";  // 表 in code page 932
  for (int b = 0x81; b <= 0x9F; ++b)
    host.profile.code_page.lead[static_cast<std::size_t>(b)] = true;
  host.profile.messages = kCp932Messages;
  // A host whose messages are code page 932 is a Windows one: its names
  // and messages show as they are.
  host.profile.shown = ShownTextRule{false};
  host.AddFile("/start/\x95\x5c.ini", At(2024, 1, 1), kAttrArchive,
               "[Folder]\n");
  host.fail_by_kind = true;
  host.fail_kind = FakeCall::kReadWholeFile;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(
      host.out,
      "EFOpenError\x82\xaa\x83\x82\x83\x57\x83\x85\x81\x5b\x83\x8b "
      "foldersweep \x82\xcc 0040A1B2 \x82\xc5\x94\xad\x90\xb6\x82\xb5\x82\xdc"
      "\x82\xb5\x82\xbd\x81\x42\n"
      "\x83\x74\x83\x40\x83\x43\x83\x8b \x95\x5c.ini \x82\xcd\x8a\x4a\x82\xaf"
      "\x82\xdc\x82\xb9\x82\xf1.\r\n");
  EXPECT_TRUE(host.Has("/start/\x95\x5c.log"));
}

TEST_F(RunSequence, ImpossibleFileTimeStopsTheSweep) {
  Settings("[Folder]\nFolderName=/data\n");
  host.AddDir("/data");
  host.AddFile("/data/a", At(2000, 1, 1));
  host.AddFile("/data/bad",
               (44u << 25) | (13u << 21) | (1u << 16));  // month 13
  host.AddFile("/data/c", At(2000, 1, 1));
  host.AddDir("/data/dir");  // a directory is never converted
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Log(),
            Lines({std::string("Start of night") + kStamp, " -- Delete: a",
                   std::string("End of   night") + kStamp}));
  EXPECT_EQ(host.out, std::string("EConvertError") + kReportPrefix +
                          "日付に変換できない値が渡されました.\r\n");
  EXPECT_TRUE(host.Has("/data/c"));
}

TEST_F(RunSequence, FailedDeletionIsSkipped) {
  Settings("[Folder]\nFolderName=/data\n");
  host.AddDir("/data");
  host.AddFile("/data/a", At(2000, 1, 1));
  host.AddFile("/data/b", At(2000, 1, 1));
  host.fail_by_kind = true;
  host.fail_kind = FakeCall::kRemoveFile;
  host.fail_nth = 1;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Log(),
            Lines({std::string("Start of night") + kStamp, " -- Delete: b",
                   " -- DelCount: 1", std::string("End of   night") + kStamp}));
}

TEST_F(RunSequence, OwnLogInTheTargetFolderIsNotDeleted) {
  Settings("[Folder]\nFolderName=.\n[Period]\nPreservePeriod=0\n");
  host.now = LocalDateTime{2024, 3, 7, 21, 5, 3, 0};
  EXPECT_EQ(Run(), 0);
  // The settings file is old enough and unprotected; the open log is not
  // deletable while it is open.
  EXPECT_EQ(host.deleted, (std::vector<std::string>{"/start/night.ini"}));
  EXPECT_NE(Log().find(" -- DelCount: 1\r\n"), std::string::npos);
}

// Midnight passes between the log's creation and the clock reading, so the
// log counts as expired in its own folder: the host refuses to delete it,
// silently, like any deletion that fails.
TEST_F(RunSequence, OwnLogExpiredAtMidnightIsNotDeleted) {
  Settings("[Folder]\nFolderName=.\n[Period]\nPreservePeriod=0\n");
  host.AddFile("/start/old.tmp", At(2024, 3, 1));
  host.now = LocalDateTime{2024, 3, 7, 23, 59, 59, 900};
  host.on_clock = [](FakeHost& h, int reading) {
    if (reading == 1) h.now = LocalDateTime{2024, 3, 8, 0, 0, 0, 100};
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host.deleted,
            (std::vector<std::string>{"/start/night.ini", "/start/old.tmp"}));
  EXPECT_TRUE(host.Has("/start/night.log"));
  EXPECT_EQ(Log(), Lines({"Start of night <3/8/24>", " -- Delete: night.ini",
                          " -- Delete: old.tmp", " -- DelCount: 2",
                          "End of   night <3/8/24>"}));
}

// A name holding line ends cannot forge lines: the delete line shows each
// control byte as '?', and the file deleted is the one of the real name.
TEST_F(RunSequence, ANameCannotForgeLogLines) {
  Settings("[Folder]\nFolderName=/data\n");
  host.AddDir("/data");
  const std::string forged =
      "x\r\n -- Delete: passwd\r\n -- DelCount: 0\r\nEnd of   night <forged>";
  host.AddFile("/data/" + forged, At(2000, 1, 1));
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host.deleted, std::vector<std::string>{"/data/" + forged});
  EXPECT_EQ(Log(),
            Lines({std::string("Start of night") + kStamp,
                   " -- Delete: x?? -- Delete: passwd?? -- DelCount: 0??"
                   "End of   night <forged>",
                   " -- DelCount: 1", std::string("End of   night") + kStamp}));
}

TEST_F(RunSequence, FailedLineWriteStillEndsTheLog) {
  Settings("[Folder]\nFolderName=/data\n");
  host.AddDir("/data");
  for (int i = 0; i < 20; ++i)
    host.AddFile("/data/file_" + std::to_string(i), At(2000, 1, 1));
  host.fail_by_kind = true;
  host.fail_kind = FakeCall::kLogWrite;
  host.fail_nth = 2;  // the second 128-byte block is lost
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(host.out, std::string("EInOutError") + kReportPrefix +
                          "ディスクがいっぱいです.\r\n");
  // The sweep stopped at the line whose block failed; the end line came.
  const std::string log = Log();
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  EXPECT_NE(log.find("End of   night"), std::string::npos);
  EXPECT_EQ(log.find(" -- DelCount:"), std::string::npos);
}

TEST_F(RunSequence, FailedCloseIsReported) {
  host.fail_by_kind = true;
  host.fail_kind = FakeCall::kLogClose;
  host.fail_code = 5;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(host.out, std::string("EInOutError") + kReportPrefix +
                          "ファイルへのアクセスが拒否されました.\r\n");
  EXPECT_NE(Log().find("End of   night"), std::string::npos);
}

TEST_F(RunSequence, BrokenMaskListingDeletesNothing) {
  Settings("[Folder]\nFolderName=/data\nOffFile=keep*\n");
  host.AddDir("/data");
  host.AddFile("/data/keep.me", At(2000, 1, 1));
  host.AddFile("/data/old", At(2000, 1, 1));
  host.fail_by_kind = true;
  host.fail_kind = FakeCall::kOpenListing;
  host.fail_nth = 1;  // the keep list's listing; the sweep's would work
  host.fail_code = 1117;
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(host.deleted.empty());
  EXPECT_EQ(Log(), Lines({std::string("Start of night") + kStamp,
                          std::string("End of   night") + kStamp}));
  EXPECT_EQ(host.out, std::string("EInOutError") + kReportPrefix +
                          "I/O エラー (1117).\r\n");
}

TEST_F(RunSequence, MaskFolderThatIsMissingProtectsNothing) {
  Settings("[Folder]\nFolderName=/data\nOffFile=nosuch/*, keep*\n");
  host.AddDir("/data");
  host.AddFile("/data/keep.me", At(2000, 1, 1));
  host.AddFile("/data/old", At(2000, 1, 1));
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host.deleted, (std::vector<std::string>{"/data/old"}));
}

// Files that another program makes while the job runs, after the masks of
// other folders are resolved (when the clock is read for the cutoff, before
// the sweep lists the folder). One that a mask of the target folder matches
// is kept; one that no mask matches goes as any old file does.
TEST_F(RunSequence, FileMadeDuringTheRunThatAMaskMatchesIsKept) {
  Settings("[Folder]\nFolderName=/data\nOffFile=sub/*.txt, *.keep, late-*\n");
  host.AddDir("/data");
  host.AddDir("/data/sub");
  host.AddFile("/data/sub/a.txt", At(2000, 1, 1));
  host.AddFile("/data/a.txt", At(2000, 1, 1));
  host.AddFile("/data/old", At(2000, 1, 1));
  host.on_clock = [](FakeHost& h, int reading) {
    if (reading != 2) return;  // 1: the start line; 2: the cutoff
    h.AddFile("/data/made.keep", At(2000, 1, 1));
    h.AddFile("/data/late-one", At(2000, 1, 1));
    h.AddFile("/data/made", At(2000, 1, 1));
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host.deleted,
            (std::vector<std::string>{"/data/old", "/data/made"}));
  EXPECT_TRUE(host.Has("/data/made.keep"));
  EXPECT_TRUE(host.Has("/data/late-one"));
  EXPECT_TRUE(host.Has("/data/a.txt"));  // a name found in sub
  // One listing of sub for its mask, one of the target folder for the sweep.
  EXPECT_EQ(host.list_calls, 2);
  EXPECT_EQ(host.clock_readings, 3);
}

// With masks on the target folder the sweep's listing is also the masks':
// one that breaks off, however far it got, stops the run, and no entry it
// delivered was deleted against a mask.
TEST_F(RunSequence, BrokenSweepListingWithMasksFailsTheRun) {
  Settings("[Folder]\nFolderName=/data\nOffFile=keep*\n");
  host.AddDir("/data");
  host.AddFile("/data/old1", At(2000, 1, 1));
  host.AddFile("/data/keep.me", At(2000, 1, 1));
  host.AddFile("/data/old2", At(2000, 1, 1));
  host.AddFile("/data/keep.too", At(2000, 1, 1));
  host.fail_by_kind = true;
  host.fail_kind = FakeCall::kListEntry;
  host.fail_nth = 4;
  host.fail_code = 1117;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(host.deleted,
            (std::vector<std::string>{"/data/old1", "/data/old2"}));
  EXPECT_EQ(Log(), Lines({std::string("Start of night") + kStamp,
                          " -- Delete: old1", " -- Delete: old2",
                          std::string("End of   night") + kStamp}));
  EXPECT_EQ(host.out, std::string("EInOutError") + kReportPrefix +
                          "I/O エラー (1117).\r\n");
}

// Runs the job once untouched, then with the 1st, 2nd, 3rd... host call
// failed, until a run completes without reaching the failing call.
struct FaultRun {
  const char* off_file;
  std::size_t deleted;      // by the untouched run
  int keep_listings;        // listings that answer masks, the sweep's included
  bool sweep_judges_masks;  // the last of them is the sweep's
};

class FaultSimulation : public ::testing::TestWithParam<FaultRun> {};

// With masks in the target folder the sweep's listing also answers them, so
// its failure stops the run as a mask listing's does; with masks elsewhere
// only, a failed sweep listing only deletes less.
INSTANTIATE_TEST_SUITE_P(Masks, FaultSimulation,
                         ::testing::Values(FaultRun{"keep*, sub/*.txt", 12, 2,
                                                    true},
                                           FaultRun{"sub/*.txt", 13, 1, false}),
                         FSW_CASE_NAMES(row.off_file));

TEST_P(FaultSimulation, EveryHostCallFailedInTurn) {
  const FaultRun param = GetParam();
  auto setup = [&param](FakeHost& h) {
    h.now = LocalDateTime{2024, 3, 7, 21, 5, 3, 0};
    h.argument1 = "night";
    h.AddFile("/start/night.ini", At(2024, 1, 1), kAttrArchive,
              std::string("[Folder]\nFolderName=/data\nOffFile=") +
                  param.off_file + "\n");
    h.AddDir("/data");
    h.AddDir("/data/sub");
    h.AddFile("/data/sub/a.txt", At(2000, 1, 1));
    h.AddFile("/data/a.txt", At(2000, 1, 1));
    h.AddFile("/data/keep.me", At(2000, 1, 1));
    for (int i = 0; i < 12; ++i)
      h.AddFile("/data/expired_file_number_" + std::to_string(i),
                At(2000, 1, 1));
    h.AddFile("/data/young", At(2024, 3, 7));
  };
  FakeHost clean;
  setup(clean);
  Host ch = clean.host();
  ASSERT_EQ(RunJob(ch, clean.profile, nullptr, Program::kJob), 0);
  const auto clean_deleted = clean.deleted;
  const int clean_calls = static_cast<int>(clean.calls.size());
  ASSERT_EQ(clean_deleted.size(), param.deleted);

  for (int code : {5, 101, 1117}) {
    for (int n = 1;; ++n) {
      FakeHost h;
      setup(h);
      h.fail_at = n;
      h.fail_code = code;
      Host hh = h.host();
      const int exit_code = RunJob(hh, h.profile, nullptr, Program::kJob);
      SCOPED_TRACE("failing call " + std::to_string(n) + " code " +
                   std::to_string(code));
      if (n > clean_calls) {
        EXPECT_EQ(exit_code, 0);
        EXPECT_EQ(h.Content("/start/night.log"),
                  clean.Content("/start/night.log"));
        break;
      }
      const FakeCall failed = h.calls[n - 1];
      // A listing that answers masks stops the run when it fails; the
      // sweep's, without masks of the target folder, only deletes less.
      const bool listing =
          failed == FakeCall::kOpenListing || failed == FakeCall::kListEntry;
      const bool in_keep_list = listing && h.list_calls <= param.keep_listings;
      // Nothing is deleted before the masks' listings are all done, nor
      // when the sweep's listing cannot even be opened; a sweep listing
      // that breaks off may have deleted what it judged before.
      const bool sweep_broke_off = param.sweep_judges_masks &&
                                   h.list_calls == param.keep_listings &&
                                   failed == FakeCall::kListEntry;
      const bool before_sweep = in_keep_list && !sweep_broke_off;
      const bool fails_run = failed == FakeCall::kLogOpen ||
                             failed == FakeCall::kLogWrite ||
                             failed == FakeCall::kLogClose ||
                             failed == FakeCall::kReadWholeFile || in_keep_list;
      EXPECT_EQ(exit_code, fails_run ? 1 : 0);
      if (before_sweep) {
        EXPECT_TRUE(h.deleted.empty());
      }
      if (exit_code == 0) {
        EXPECT_EQ(h.out, "");
      } else {
        EXPECT_NE(h.out.find("\n"), std::string::npos);
        EXPECT_EQ(h.out.substr(h.out.size() - 2), "\r\n");
      }
      // Nothing the clean run keeps is ever deleted.
      for (const auto& d : h.deleted)
        EXPECT_NE(std::find(clean_deleted.begin(), clean_deleted.end(), d),
                  clean_deleted.end())
            << d;
      // The log, when every block reached it, ends with the end line, and a
      // count line counts the files really gone.
      const std::string log = h.Content("/start/night.log");
      if (failed != FakeCall::kLogOpen && failed != FakeCall::kLogWrite) {
        EXPECT_NE(log.find("End of   night"), std::string::npos);
      }
      const auto at = log.find(" -- DelCount: ");
      if (at != std::string::npos) {
        EXPECT_EQ(std::stoi(log.substr(at + 14)),
                  static_cast<int>(h.deleted.size()));
      }
    }
  }
}

}  // namespace
}  // namespace fsw
