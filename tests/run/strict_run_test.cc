// A strict run over the in-memory host: each way settings can fail to mean
// what was written stops it before anything is deleted, with exit code 1,
// its notices on standard error and in the event log; a failed deletion
// fails it after the sweep; without the option the same run is the plain
// one. And the run record it writes, whatever the outcome.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/calendar.h"
#include "fake/fake_host.h"
#include "lib/packed_time.h"
#include "preview/preview.h"
#include "run/program_info.h"
#include "run/run.h"

namespace fsw {
namespace {

// One settings text that a plain run accepts but the strict run refuses, with the label that tags
// each failed expectation and a piece the strict notice must contain.
struct Misreading {
  const char* what;
  std::string settings;  // empty: the case sets up the host itself
  const char* told;      // a piece of the notice
};

// The settings of the trial the strict run answers, each on its own.
const Misreading kMisreadings[] = {
    {"PreserveDays", "[Folder]\nFolderName=/data\n[Period]\nPreserveDays=30\n",
     "unknown key PreserveDays in [Period]"},
    {"unit", "[Folder]\nFolderName=/data\n[Period]\nPreservePeriod=30d\n",
     "PreservePeriod=30d is no integer"},
    {"word", "[Folder]\nFolderName=/data\n[Period]\nPreservePeriod=thirty\n",
     "PreservePeriod=thirty is no integer"},
    {"fraction", "[Folder]\nFolderName=/data\n[Period]\nPreservePeriod=30.5\n",
     "PreservePeriod=30.5 is no integer"},
    {"empty", "[Folder]\nFolderName=/data\n[Period]\nPreservePeriod=\n",
     "PreservePeriod= is no integer"},
    {"comment",
     "[Folder]\nFolderName=/data\n[Period]\nPreservePeriod=30 ; a month\n",
     "PreservePeriod=30 ; a month is no integer"},
    {"past 32 bits",
     "[Folder]\nFolderName=/data\n[Period]\nPreservePeriod=4294967326\n",
     "PreservePeriod=4294967326 is no integer"},
    {"period in [Folder]", "[Folder]\nFolderName=/data\nPreservePeriod=30\n",
     "PreservePeriod in [Folder] is not read"},
    {"semicolons",
     "[Folder]\nFolderName=/data\nOffFile=keep.txt;my notes.txt\n",
     "holds ';', which separates no masks"},
    {"second OffFile",
     "[Folder]\nFolderName=/data\nOffFile=a.log\nOffFile=b.log\n",
     "OffFile given more than once"},
    {"byte-order mark", "\xEF\xBB\xBF[Folder]\nFolderName=/data\n",
     "byte-order mark"},
    {"[Folders]", "[Folders]\nFolderName=/data\n", "unknown section [Folders]"},
    {"no FolderName", "[Folder]\nOffFile=x\n", "no FolderName in [Folder]"},
    {"empty FolderName", "[Folder]\nFolderName=\n",
     "no FolderName in [Folder]"},
    {"folder not there", "[Folder]\nFolderName=/gone\n",
     "folder /gone not found"},
    {"folder is a file", "[Folder]\nFolderName=/data/old.log\n",
     "FolderName /data/old.log (/data/old.log) names a plain file, not a "
     "folder"},
    {"settings missing", "", "settings file /start/night.ini not found"},
};

// Fixture whose two static helpers build one scene and start one run; each test makes its own
// FakeHost, so no state is shared between cases or loop rounds.
class StrictRun : public ::testing::Test {
 protected:
  // Builds the scene every strict test starts from: a fixed clock, the folder /data with two logs
  // of known age, and the settings file /start/night.ini holding the given text. An empty text
  // leaves the file out, which is the "settings missing" case.
  static void SetUp(FakeHost& h, const std::string& settings) {
    // The clock stands at 2024-03-07, so old.log from 2024-02-01 is 29 days of February plus 6 of
    // March, 35 days old, and month.log from 2024-02-20 is 9 plus 7, 16 days old.
    h.now = LocalDateTime{2024, 3, 7, 21, 5, 3, 250};
    h.AddDir("/data");
    h.AddFile("/data/old.log", At(2024, 2, 1));  // 35 days: goes after 7 or 30
    h.AddFile("/data/month.log", At(2024, 2, 20));  // 16 days: kept by 30
    if (!settings.empty())
      h.AddFile("/start/night.ini", At(2024, 1, 1), kAttrArchive, settings);
  }
  // Puts the command line on the fake host and runs the whole program through RunProgram with the
  // preview hook, so option parsing, strict checks and the sweep all take part.
  static int Run(FakeHost& h, std::vector<std::string> args) {
    h.SetArguments(std::move(args));
    Host hh = h.host();
    return RunProgram(hh, h.profile, RunPreview);
  }
};

// For each misreading, the strict run must return 1, delete nothing, print nothing on standard
// output, name the problem on standard error, and raise a warning event first.
TEST_F(StrictRun, EachMisreadingDeletesNothingAndFails) {
  for (const Misreading& c : kMisreadings) {
    FakeHost strict;
    SetUp(strict, c.settings);
    EXPECT_EQ(Run(strict, {"--strict", "night"}), 1) << c.what;
    EXPECT_TRUE(strict.deleted.empty()) << c.what;
    EXPECT_EQ(strict.out, "") << c.what;
    EXPECT_NE(strict.err.find(c.told), std::string::npos)
        << c.what << ": " << strict.err;
    // ASSERT stops this case here if no event was raised, because the next line reads events[0].
    ASSERT_FALSE(strict.events.empty()) << c.what;
    EXPECT_EQ(strict.events[0].level, EventLevel::kWarning) << c.what;
    // The log says it was not swept, ends as every log ends.
    const std::string log = strict.Content("/start/night.log");
    // No "Delete" line in the log shows that the sweep never began, while the closing "End of
    // night" line is still written.
    EXPECT_EQ(log.find("Delete"), std::string::npos) << c.what;
    EXPECT_NE(log.find("End of   night"), std::string::npos) << c.what;
  }
}

// Without --strict, each misreading goes through RunProgram and, separately, through RunJob called
// directly with argument1 set, and the two runs must match in exit code, standard error, log text
// and deletions.
TEST_F(StrictRun, WithoutTheOptionTheSameRunIsThePlainOne) {
  for (const Misreading& c : kMisreadings) {
    FakeHost plain, reference;
    SetUp(plain, c.settings);
    SetUp(reference, c.settings);
    EXPECT_EQ(Run(plain, {"night"}), 0) << c.what;
    Host r = reference.host();
    reference.argument1 = "night";
    // The reference host takes no argument list: the job name is set as argument1, and RunJob is
    // given a null hook and Program::kJob.
    EXPECT_EQ(RunJob(r, reference.profile, nullptr, Program::kJob), 0)
        << c.what;
    EXPECT_EQ(plain.err, reference.err) << c.what;
    EXPECT_EQ(plain.Content("/start/night.log"),
              reference.Content("/start/night.log"))
        << c.what;
    EXPECT_EQ(plain.deleted, reference.deleted) << c.what;
    // The words a plain run gives stay the Part's: no "names a plain file".
    EXPECT_EQ(plain.err.find("names a plain file"), std::string::npos)
        << c.what;
  }
}

// Settings that mean what they say give a strict run the plain run's result: with a 30-day period
// only old.log (35 days) goes, month.log (16 days) stays, and nothing is written to standard
// error.
TEST_F(StrictRun, SoundSettingsSweepAsAPlainRunDoes) {
  FakeHost strict, plain;
  for (FakeHost* h : {&strict, &plain})
    SetUp(*h, "[Folder]\nFolderName=/data\n[Period]\nPreservePeriod=30\n");
  EXPECT_EQ(Run(strict, {"--strict", "night"}), 0);
  EXPECT_EQ(Run(plain, {"night"}), 0);
  EXPECT_EQ(strict.deleted, std::vector<std::string>{"/data/old.log"});
  EXPECT_EQ(strict.Content("/start/night.log"),
            plain.Content("/start/night.log"));
  EXPECT_EQ(strict.err, "");
}

// When the strict checks refuse a run, the stop line with its notice count stands where the
// sweep's lines would be, right before the closing line, and no DelCount line is written.
TEST_F(StrictRun, StopLineTakesThePlaceOfTheSweep) {
  FakeHost h;
  SetUp(h, "[Folder]\nFolderName=/data\n[Period]\nPreservePeriod=30d\n");
  EXPECT_EQ(Run(h, {"--strict", "night"}), 1);
  const std::string log = h.Content("/start/night.log");
  // The log uses CRLF line ends; "1 notice" comes from the single PreservePeriod=30d problem.
  EXPECT_NE(log.find("\r\n -- Strict Stopped (1 notice)\r\nEnd of   night"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("DelCount"), std::string::npos);
}

TEST_F(StrictRun, FailedDeletionFailsTheRunAfterItsSweep) {
  FakeHost strict, plain;
  for (FakeHost* h : {&strict, &plain}) {
    SetUp(*h, "[Folder]\nFolderName=/data\n");
    h->undeletable["/data/old.log"] = "Permission denied";
  }
  // The same failed deletion makes the strict run exit 1 while the plain run exits 0; the strict
  // run sweeps all the same, so its deletions and log match the plain run's.
  EXPECT_EQ(Run(strict, {"--strict", "night"}), 1);
  EXPECT_EQ(Run(plain, {"night"}), 0);
  // The sweep went on (month.log, 16 days old, is past 7) and the log is
  // the plain run's.
  EXPECT_EQ(strict.deleted, std::vector<std::string>{"/data/month.log"});
  EXPECT_EQ(strict.Content("/start/night.log"),
            plain.Content("/start/night.log"));
  // The failed deletion gives one notice on standard error, prefixed with the program and job
  // names and naming the file by its bare name.
  EXPECT_EQ(strict.err,
            "foldersweep: night: cannot delete old.log: Permission denied\n");
  EXPECT_EQ(strict.out, "");
}

// With stderr_levels set, each standard-error line starts with a syslog-style priority: <4> for
// the warning of a failed deletion, <3> for a run that fails.
TEST_F(StrictRun, NoticesCarryTheirPriorityWhereStandardErrorIsTheJournal) {
  FakeHost h;
  SetUp(h, "[Folder]\nFolderName=/data\n");
  h.undeletable["/data/old.log"] = "Permission denied";
  h.profile.stderr_levels = true;
  // The exit code is not checked here; only the text the notice produces matters.
  Run(h, {"--strict", "night"});
  EXPECT_EQ(
      h.err,
      "<4>foldersweep: night: cannot delete old.log: Permission denied\n");
  // The event log's line has no prefix.
  ASSERT_EQ(h.events.size(), 1u);
  EXPECT_EQ(h.events[0].line,
            "foldersweep: night: cannot delete old.log: Permission denied");

  // A failure's lines beside its report are errors.
  FakeHost failing;
  SetUp(failing, "[Folder]\nFolderName=/data\n");
  failing.profile.stderr_levels = true;
  // fail_by_kind with kLogWrite and fail_nth 2 makes the second log write fail, which turns the
  // plain run into a failed run with exit code 1.
  failing.fail_by_kind = true;
  failing.fail_kind = FakeCall::kLogWrite;
  failing.fail_nth = 2;
  EXPECT_EQ(Run(failing, {"night"}), 1);
  // rfind(prefix, 0) == 0 checks that standard error starts with the error-priority prefix.
  EXPECT_EQ(failing.err.rfind("<3>foldersweep: night: ", 0), 0u) << failing.err;
}

// --check and a strict run say what a plain run cannot know.
struct CheckCase {
  const char* what;
  std::string job;
  std::string settings;
  const char* told;
};

// Problems only --check or --strict reports: each case runs under both options, must be reported,
// must give a nonzero exit code and must delete nothing.
TEST_F(StrictRun, CheckAndStrictSayTheRest) {
  const CheckCase kCases[] = {
      {"relative folder of a job in another folder", "jobs/night.ini",
       "[Folder]\nFolderName=data\n",
       "FolderName data is resolved against the starting folder /start, not "
       "against jobs/"},
      {"two masks that name one file", "night",
       "[Folder]\nFolderName=/data\nOffFile=my notes.txt\n",
       "OffFile masks my and notes.txt are two masks, and my notes.txt is a "
       "file of the folder: "
       "did you mean \"my notes.txt\"?"},
      {"settings file a folder", "night", "",
       "settings file /start/night.ini is a folder, not a file"},
  };
  // The first case's job path "jobs/night.ini" reads the copy under /start/jobs, while SetUp still
  // puts the same text at /start/night.ini.
  for (const CheckCase& c : kCases) {
    for (const char* option : {"--check", "--strict"}) {
      FakeHost h;
      SetUp(h, c.settings);
      h.AddDir("/start/jobs");
      h.AddDir("/start/data");
      h.AddFile("/start/data/old.log", At(2024, 2, 1));
      // An empty settings text marks the case where /start/night.ini is a folder rather than a
      // file.
      if (!c.settings.empty())
        h.AddFile("/start/jobs/night.ini", At(2024, 1, 1), kAttrArchive,
                  c.settings);
      else
        h.AddDir("/start/night.ini");
      // This file makes "my notes.txt" a real name in /data, so the split OffFile value in the
      // second case is worth a hint.
      h.AddFile("/data/my notes.txt", At(2020, 1, 1));
      const int code = Run(h, {option, c.job});
      // --check writes its findings on standard output, while the strict run writes its notices on
      // standard error.
      const std::string& said =
          std::string(option) == "--check" ? h.out : h.err;
      EXPECT_NE(said.find(c.told), std::string::npos)
          << c.what << " " << option << ": " << said;
      EXPECT_NE(code, 0) << c.what << " " << option;
      EXPECT_TRUE(h.deleted.empty()) << c.what << " " << option;
    }
  }
}

// A folder on the way that anyone may write, not sticky: its entries can be
// swapped for folders of anyone's before the walk reaches them.
TEST_F(StrictRun, AnOpenFolderOnTheWayIsTold) {
  // /srv/shared is listed as open, so reaching /srv/shared/logs passes through it, and both
  // --check and --strict must report that and exit nonzero.
  for (const char* option : {"--check", "--strict"}) {
    FakeHost h;
    SetUp(h, "[Folder]\nFolderName=/srv/shared/logs\n");
    h.AddDir("/srv");
    h.AddDir("/srv/shared");
    h.AddDir("/srv/shared/logs");
    h.open_folders = {"/srv/shared"};
    EXPECT_NE(Run(h, {option, "night"}), 0) << option;
    const std::string& said = std::string(option) == "--check" ? h.out : h.err;
    EXPECT_NE(said.find("the way to /srv/shared/logs passes through "
                        "/srv/shared, which others "
                        "may write and which is not sticky: its entries can be "
                        "renamed into "
                        "the path"),
              std::string::npos)
        << said;
  }
  // The folder itself open to others is no step on the way.
  FakeHost own;
  SetUp(own, "[Folder]\nFolderName=/srv/shared\n");
  own.AddDir("/srv");
  own.AddDir("/srv/shared");
  own.open_folders = {"/srv/shared"};
  // Here the open folder is FolderName itself, with no open folder before it, so --check finds
  // nothing and returns 0.
  EXPECT_EQ(Run(own, {"--check", "night"}), 0) << own.out;
}

// A relative FolderName for a job in the starting folder is not reported. A mask split at a blank
// is not reported either, because only "my" exists in the folder and "my notes.txt" does not.
TEST_F(StrictRun, ASoundRelativeFolderOrLoneMaskSaysNothing) {
  FakeHost h;
  SetUp(h, "[Folder]\nFolderName=data\nOffFile=my notes.txt\n");
  h.AddDir("/start/data");
  h.AddFile("/start/data/my", At(2020, 1, 1));
  EXPECT_EQ(Run(h, {"--check", "night"}), 0) << h.out;
}

// --- the run record ---------------------------------------------------

class Record : public StrictRun {
 protected:
  // Each Record test starts from the plain scene plus a /metrics folder and a wall clock of
  // 1709845503250 ms that moves on by 1500 ms per step.
  Record() {
    SetUp(host, "[Folder]\nFolderName=/data\n");
    host.AddDir("/metrics");
    host.unix_ms = 1709845503250;
    host.unix_step_ms = 1500;
  }
  // The record's file name is built from the job name: foldersweep_night.prom in the folder named
  // by --record.
  std::string Written() const {
    return host.Content("/metrics/foldersweep_night.prom");
  }
  // Returns the text after a metric's name and label, up to the end of its line, or "(none)" if
  // the metric is missing.
  static std::string Figure(const std::string& record,
                            const std::string& name) {
    const std::string key =
        "foldersweep_last_" + name + "{foldersweep_job=\"night\"} ";
    const std::size_t at = record.find(key);
    if (at == std::string::npos) return "(none)";
    // If the metric is on the last line with no newline after it, find gives npos and the huge
    // count makes substr take the rest of the text.
    return record.substr(at + key.size(),
                         record.find('\n', at) - at - key.size());
  }
  FakeHost host;
};

// big.log, dated 2024-01-01, is due under the 7-day default along with old.log and month.log, so
// three files go; only big.log was given content, so 1000 bytes are counted.
TEST_F(Record, AGoodRunsRecordMatchesItsLog) {
  host.AddFile("/data/big.log", At(2024, 1, 1), kAttrArchive,
               std::string(1000, 'x'));
  EXPECT_EQ(Run(host, {"--strict", "--record=/metrics", "night"}), 0);
  const std::string r = Written();
  EXPECT_EQ(Figure(r, "exit_status"), "0");
  // The deleted_files figure must agree with the DelCount line of the run's own log.
  EXPECT_EQ(Figure(r, "deleted_files"), "3");
  EXPECT_NE(host.Content("/start/night.log").find(" -- DelCount: 3"),
            std::string::npos);
  EXPECT_EQ(Figure(r, "deleted_bytes"), "1000");
  EXPECT_EQ(Figure(r, "failed_deletions"), "0");
  EXPECT_EQ(Figure(r, "notices"), "0");
  // 1709845503250 ms plus one 1500 ms step is 1709845504750 ms, printed as seconds with three
  // decimals; the duration is that single step.
  EXPECT_EQ(Figure(r, "run_timestamp_seconds"), "1709845504.750");
  EXPECT_EQ(Figure(r, "duration_seconds"), "1.500");
}

// A strict run refused for PreservePeriod=thirty still writes its record: exit status 1, one
// notice, nothing deleted.
TEST_F(Record, AMisreadRunsRecordCountsItsNotices) {
  host.AddFile("/start/night.ini", At(2024, 1, 1), kAttrArchive,
               "[Folder]\nFolderName=/data\n[Period]\nPreservePeriod=thirty\n");
  EXPECT_EQ(Run(host, {"--strict", "--record=/metrics", "night"}), 1);
  EXPECT_EQ(Figure(Written(), "exit_status"), "1");
  EXPECT_EQ(Figure(Written(), "notices"), "1");
  EXPECT_EQ(Figure(Written(), "deleted_files"), "0");
}

// Each of the two refused deletions counts both as a failed deletion and as a notice.
TEST_F(Record, FailedDeletionsAreCounted) {
  host.undeletable["/data/old.log"] = "Permission denied";
  host.undeletable["/data/month.log"] = "Permission denied";
  EXPECT_EQ(Run(host, {"--strict", "--record=/metrics", "night"}), 1);
  EXPECT_EQ(Figure(Written(), "failed_deletions"), "2");
  EXPECT_EQ(Figure(Written(), "notices"), "2");
  EXPECT_EQ(Figure(Written(), "exit_status"), "1");
}

// Even when opening the log fails and the run ends with code 1, the record is written with that
// exit status.
TEST_F(Record, AFailedRunIsRecordedWithItsExitCode) {
  host.fail_by_kind = true;
  host.fail_kind = FakeCall::kLogOpen;
  EXPECT_EQ(Run(host, {"--record=/metrics", "night"}), 1);
  EXPECT_EQ(Figure(Written(), "exit_status"), "1");
}

// A relative --record folder is resolved against the starting folder /start.
TEST_F(Record, ARelativeFolderStartsWhereTheRunStarts) {
  host.AddDir("/start/metrics");
  EXPECT_EQ(Run(host, {"--record=metrics", "night"}), 0);
  EXPECT_TRUE(host.Has("/start/metrics/foldersweep_night.prom"));
}

// A refused record folder gives one notice on standard error. Exit code, log and deletions stay
// those of a run without --record, and no record file appears.
TEST_F(Record, ARefusedFolderIsToldAndChangesNothingElse) {
  FakeHost plain;
  SetUp(plain, "[Folder]\nFolderName=/data\n");
  EXPECT_EQ(Run(plain, {"night"}), 0);
  host.untrusted_folders["/metrics"] =
      "folder /metrics is of uid 108, not of root or of the job's user";
  EXPECT_EQ(Run(host, {"--record=/metrics", "night"}), 0);
  EXPECT_EQ(host.err,
            "foldersweep: night: run record not written in /metrics: folder "
            "/metrics is of uid "
            "108, not of root or of the job's user\n");
  EXPECT_EQ(host.Content("/start/night.log"),
            plain.Content("/start/night.log"));
  EXPECT_EQ(host.deleted, plain.deleted);
  EXPECT_FALSE(host.Has("/metrics/foldersweep_night.prom"));

  FakeHost gone;
  SetUp(gone, "[Folder]\nFolderName=/data\n");
  // A --record folder that does not exist is reported the same way, with "no such folder", and the
  // run still exits 0.
  EXPECT_EQ(Run(gone, {"--record=/nowhere", "night"}), 0);
  EXPECT_EQ(gone.err,
            "foldersweep: night: run record not written in /nowhere: no such "
            "folder\n");
}

// Without --record the fake host sees no replace call, so no record file is put in place.
TEST_F(Record, WithoutTheOptionNothingIsWritten) {
  EXPECT_EQ(Run(host, {"night"}), 0);
  EXPECT_EQ(host.replace_calls, 0);
}

}  // namespace
}  // namespace fsw
