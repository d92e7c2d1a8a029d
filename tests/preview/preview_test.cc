// The preview over the in-memory host: the job's own lines on standard
// output, nothing deleted, no log made, the summary of the sweep's rulings,
// and the program name read without its "-preview".
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/calendar.h"
#include "fake/fake_host.h"
#include "lib/packed_time.h"
#include "preview/preview.h"
#include "run/program_info.h"
#include "run/run.h"
#include "sweep/age_sweep.h"

namespace fsw {
namespace {

const std::string kOld = std::string(1234, 'x');

// One folder, set up twice: once for the job, once for the preview.
void Seed(FakeHost& host, const std::string& settings) {
  host.now = LocalDateTime{2024, 3, 7, 21, 5, 3, 250};
  host.argument1 = "night";
  host.AddFile("/start/night.ini", At(2024, 1, 1), kAttrArchive, settings);
  host.AddDir("/data");
  host.AddFile("/data/old.tmp", At(2024, 2, 29), kAttrArchive,
               kOld);  // the cutoff
  host.AddFile("/data/older.tmp", At(2020, 1, 1), kAttrArchive, "abc");
  host.AddFile("/data/keep.txt", At(2020, 1, 1));             // masked
  host.AddFile("/data/young.tmp", At(2024, 2, 29, 0, 0, 2));  // age
  host.AddFile("/data/young.txt", At(2024, 3, 1));  // masked, but age first
  host.AddFile("/data/ro.tmp", At(2020, 1, 1), kAttrReadOnly | kAttrArchive);
  host.AddFile("/data/.hidden", At(2020, 1, 1), kAttrHidden);
  host.AddDir("/data/sub");  // no file: not counted
  host.AddFile("/data/sub/keep.txt", At(2020, 1, 1));
}

const std::vector<std::string> kSeeded = {"old.tmp",   "older.tmp", "keep.txt",
                                          "young.tmp", "young.txt", "ro.tmp",
                                          ".hidden",   "sub"};

int RunJobOn(FakeHost& host) {
  Host h = host.host();
  return RunJob(h, host.profile, nullptr, Program::kJob);
}

int RunPreviewOn(FakeHost& host) {
  Host h = host.host();
  return RunPreview(h, host.profile);
}

struct SweepCase {
  const char* what;
  const char* off_file;
  int listings;  // 1: the sweep's listing also answered the masks
};

class PreviewSweep : public ::testing::TestWithParam<SweepCase> {};

// With a mask on the target folder the sweep's listing answers it; with a
// mask elsewhere that folder is listed first. The preview must match the job
// both ways, sizes included.
TEST_P(PreviewSweep, PrintsTheJobsLinesDeletesNothingAndCounts) {
  const std::string settings =
      std::string("[Folder]\nFolderName=/data\nOffFile=") +
      GetParam().off_file + "\n";
  FakeHost job, preview;
  Seed(job, settings);
  Seed(preview, settings);

  ASSERT_EQ(RunJobOn(job), 0);
  ASSERT_EQ(RunPreviewOn(preview), 0);

  const std::string job_log = job.Content("/start/night.log");
  ASSERT_NE(job_log.find(" -- Delete: old.tmp\r\n"), std::string::npos);
  EXPECT_EQ(preview.out, job_log +
                             "Would delete: 2 (1237 bytes)\r\n"
                             "Kept by masks: 1\r\n"
                             "Kept by attributes: 2\r\n"
                             "Kept by age: 2\r\n");
  EXPECT_TRUE(preview.deleted.empty());
  EXPECT_FALSE(preview.Has("/start/night.log"));
  EXPECT_TRUE(preview.log_writes.empty());
  EXPECT_EQ(preview.Names("/data"), kSeeded);
  EXPECT_EQ(preview.list_calls, GetParam().listings);
  EXPECT_EQ(job.list_calls, GetParam().listings);
}

INSTANTIATE_TEST_SUITE_P(
    BothSources, PreviewSweep,
    ::testing::Values(SweepCase{"here", "*.txt", 1},
                      SweepCase{"elsewhere", "sub/keep.txt", 2}),
    [](const auto& info) { return std::string(info.param.what); });

// Entries the host lists as plain files but whose deletion its checks
// refuse (a FIFO, a socket, a device node as Wine shows them): the preview
// asks the same checks, so its lines, count and summary are the job's, and
// the what-if table does not count them either.
TEST(Preview, EntriesTheHostWillNotDeleteAreKeptAsByTheJob) {
  const std::string settings = "[Folder]\nFolderName=/data\n";
  FakeHost job, preview;
  for (FakeHost* h : {&job, &preview}) {
    Seed(*h, settings);
    for (const char* special : {"/data/fifo", "/data/sock", "/data/dev"}) {
      h->AddFile(special, At(2020, 1, 1), kAttrArchive, "zz");
      h->MarkNoDiskFile(special);
    }
  }
  ASSERT_EQ(RunJobOn(job), 0);
  ASSERT_EQ(RunPreviewOn(preview), 0);
  const std::string job_log = job.Content("/start/night.log");
  ASSERT_NE(job_log.find(" -- DelCount: 3\r\n"), std::string::npos);
  EXPECT_EQ(preview.out, job_log +
                             "Would delete: 3 (1237 bytes)\r\n"
                             "Kept by masks: 0\r\n"
                             "Kept by attributes: 5\r\n"
                             "Kept by age: 2\r\n");
  EXPECT_TRUE(preview.deleted.empty());
  EXPECT_TRUE(job.Has("/data/fifo") && job.Has("/data/sock") &&
              job.Has("/data/dev"));

  FakeHost what_if;
  Seed(what_if, settings);
  for (const char* special : {"/data/fifo", "/data/sock", "/data/dev"}) {
    what_if.AddFile(special, At(2020, 1, 1), kAttrArchive, "zz");
    what_if.MarkNoDiskFile(special);
  }
  what_if.argument1 = "--what-if";
  what_if.argument2 = "night";
  ASSERT_EQ(RunPreviewOn(what_if), 0);
  EXPECT_NE(what_if.out.find("Would delete: 3 (1237 bytes)\r\n"),
            std::string::npos);
  // The configured row (7 days) is the summary's: 3 files, 1237 bytes.
  EXPECT_NE(what_if.out.find("*          7           3                  1237"),
            std::string::npos)
      << what_if.out;
}

// A failure ends the preview as it ends the job: the lines so far, the end
// line, the same report, exit 1, and no summary.
TEST(Preview, FailureGivesTheJobsLinesAndReportWithoutSummary) {
  const std::string settings = "[Folder]\nFolderName=/data\n";
  FakeHost job, preview;
  Seed(job, settings);
  Seed(preview, settings);
  for (FakeHost* h : {&job, &preview})
    h->AddFile("/data/zz-bad", 0);  // packed time 0: no valid date
  ASSERT_EQ(RunJobOn(job), 1);
  ASSERT_EQ(RunPreviewOn(preview), 1);
  const std::string job_log = job.Content("/start/night.log");
  ASSERT_NE(job.out.find("EConvertError"), std::string::npos);
  EXPECT_EQ(preview.out, job_log + job.out);
  EXPECT_TRUE(preview.deleted.empty());
  EXPECT_FALSE(job.deleted.empty());  // the job got as far as deleting some
}

TEST(Preview, EarlyExitShowsItsLineAndZeroCounts) {
  FakeHost preview;
  preview.now = LocalDateTime{2024, 3, 7, 21, 5, 3, 0};
  preview.argument1 = "night";
  EXPECT_EQ(RunPreviewOn(preview), 0);
  EXPECT_EQ(preview.out,
            "Start of night <3/7/24 9:05:03 pm>\r\n"
            " -- NotFound Ini-File (night.ini)\r\n"
            "End of   night <3/7/24 9:05:03 pm>\r\n"
            "Would delete: 0 (0 bytes)\r\n"
            "Kept by masks: 0\r\n"
            "Kept by attributes: 0\r\n"
            "Kept by age: 0\r\n");
}

// The notices a run would write go to standard error alone: the preview,
// whether started as itself or as --dry-run, writes no event, while the
// job writes each notice there too.
TEST(Preview, WritesNoEvent) {
  for (const char* as : {"job", "preview", "--dry-run"}) {
    FakeHost host;
    Seed(host, "[Folder]\nFolderName=/nosuch\n");
    Host h = host.host();
    if (std::string(as) == "preview") {
      RunPreview(h, host.profile);
    } else {
      if (std::string(as) == "--dry-run")
        host.arguments = {"--dry-run", "night"};
      host.arguments_set = std::string(as) == "--dry-run";
      RunProgram(h, host.profile, RunPreview);
    }
    EXPECT_NE(host.err.find("/nosuch"), std::string::npos)
        << as << ": " << host.err;
    EXPECT_EQ(host.events.empty(), std::string(as) != "job") << as;
  }
}

// The job would empty an old log; the preview leaves it as it is.
TEST(Preview, LeavesAnExistingLogAlone) {
  FakeHost preview;
  Seed(preview, "[Folder]\nFolderName=/data\n");
  preview.AddFile("/start/night.log", At(2024, 3, 6), kAttrArchive,
                  "last run\r\n");
  EXPECT_EQ(RunPreviewOn(preview), 0);
  EXPECT_EQ(preview.Content("/start/night.log"), "last run\r\n");
  EXPECT_TRUE(preview.calls.end() == std::find(preview.calls.begin(),
                                               preview.calls.end(),
                                               FakeCall::kLogOpen));
}

// A name with a terminal's escapes or line ends reaches the screen with
// each control byte as '?', as in the job's own log; the folder named in
// the settings too. What would be deleted is still the real name.
TEST(Preview, ShowsControlBytesOfEveryLineAsQuestionMarks) {
  const std::string bad("evil\x1b]0;owned\x07\r\n -- DelCount: 0", 31);
  FakeHost preview;
  Seed(preview, "[Folder]\nFolderName=/data\n");
  preview.AddFile("/data/" + bad, At(2020, 1, 1));
  ASSERT_EQ(RunPreviewOn(preview), 0);
  EXPECT_NE(preview.out.find(" -- Delete: evil?]0;owned??? -- DelCount: 0\r\n"),
            std::string::npos);
  EXPECT_EQ(preview.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(preview.out.find('\x07'), std::string::npos);
  EXPECT_TRUE(preview.Has("/data/" + bad));

  FakeHost missing;
  Seed(missing, "[Folder]\nFolderName=/gone\x1b[2J\tthere\n");
  ASSERT_EQ(RunPreviewOn(missing), 0);
  EXPECT_NE(
      missing.out.find(" -- NotFound Target-Folder (/gone?[2J?there)\r\n"),
      std::string::npos);
}

// Without an argument the preview serves the job its program is named for.
TEST(Preview, ProgramNameWithoutPreviewSuffixNamesTheJob) {
  FakeHost preview;
  preview.executable_path = "nightly-preview";
  preview.AddFile("/start/nightly.ini", At(2024, 1, 1), kAttrArchive,
                  "[Folder]\nFolderName=\n");
  EXPECT_EQ(RunPreviewOn(preview), 0);
  EXPECT_EQ(preview.out.substr(0, preview.out.find('\r')),
            "Start of nightly <1/1/80>");
  EXPECT_NE(preview.out.find(" -- Abnormal Folder-Section\r\n"),
            std::string::npos);
}

TEST(DropPreviewSuffix, OnlyAPreviewEndingTheNameGoes) {
  CodePage sjis;
  for (int b = 0x81; b <= 0x9F; ++b)
    sjis.lead[static_cast<std::size_t>(b)] = true;
  struct Case {
    const char* path;
    const char* result;
    bool double_byte;
  } cases[] = {
      {"foldersweep-preview", "foldersweep", false},
      {"nightly-preview", "nightly", false},
      {"C:\\tools\\nightly-preview.exe", "C:\\tools\\nightly.exe", false},
      {"night.old-preview.exe", "night.old.exe", false},
      {"nightly-preview.old", "nightly.old", false},
      {"a-preview-preview", "a-preview", false},
      {"-preview", "", false},
      {"nightly", "nightly", false},
      {"preview", "preview", false},
      {"nightly-Preview", "nightly-Preview", false},
      {"nightly-preview.exe.bak", "nightly-preview.exe.bak", false},
      {"tools-preview\\nightly.exe", "tools-preview\\nightly.exe", false},
      {"", "", false},
      // After a lead byte the hyphen is the tail of a double-byte character.
      {"\x81-preview", "\x81-preview", true},
      {"\x81\x81-preview", "\x81\x81", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DropPreviewSuffix(c.path, c.double_byte ? sjis : CodePage{}),
              c.result)
        << c.path;
}

// The job's own run, given an observer, is told every entry with the test
// that settled it and still deletes and logs as without one.
TEST(SweepObserver, SeesEveryRulingOnceAndChangesNothing) {
  struct Recorder : SweepObserver {
    std::map<std::string, Ruling> seen;
    int calls = 0;
    void Ruled(const DirEntry& e, Ruling r) override {
      ++calls;
      seen[e.Name] = r;
    }
  };
  const std::string settings = "[Folder]\nFolderName=/data\nOffFile=*.txt\n";
  FakeHost plain, observed;
  Seed(plain, settings);
  Seed(observed, settings);
  Recorder recorder;
  ASSERT_EQ(RunJobOn(plain), 0);
  Host h = observed.host();
  ASSERT_EQ(RunJob(h, observed.profile, &recorder, Program::kJob), 0);
  EXPECT_EQ(observed.Content("/start/night.log"),
            plain.Content("/start/night.log"));
  EXPECT_EQ(observed.deleted, plain.deleted);
  EXPECT_EQ(recorder.calls, 10);  // ".", ".." and the eight entries
  EXPECT_EQ(recorder.seen, (std::map<std::string, Ruling>{
                               {".", Ruling::kLeftByAttributes},
                               {"..", Ruling::kLeftByAttributes},
                               {"old.tmp", Ruling::kDelete},
                               {"older.tmp", Ruling::kDelete},
                               {"keep.txt", Ruling::kKeptByName},
                               {"young.tmp", Ruling::kLeftByAge},
                               {"young.txt", Ruling::kLeftByAge},
                               {"ro.tmp", Ruling::kLeftByAttributes},
                               {".hidden", Ruling::kLeftByAttributes},
                               {"sub", Ruling::kLeftByAttributes}}));
}

}  // namespace
}  // namespace fsw
