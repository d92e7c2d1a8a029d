// The run record's text and its file's name, over tables.
#include <gtest/gtest.h>

#include <string>

#include "run/run_record.h"
#include "run/job_name.h"

namespace fsw {
namespace {

// The text lists each figure as three lines (HELP, TYPE, then the value with the job's label) in a
// fixed order. The timestamp is ended_ms as seconds with three decimals (1709845503250 gives
// 1709845503.250), and duration_ms 42 gives 0.042.
TEST(RunRecordText, EveryGaugeWithHelpTypeAndTheJobsLabel) {
  RunRecord r;
  r.job = "night";
  r.ended_ms = 1709845503250;
  r.duration_ms = 42;
  r.exit_status = 1;
  r.deleted_files = 3;
  // 5000000000 is above the 32-bit range, so the expected text shows the byte counts are printed
  // in full.
  r.deleted_bytes = 5000000000ULL;
  r.failed_deletions = 25;
  r.notices = 26;
  r.capped_files = 2;
  r.capped_bytes = 4000000000ULL;
  EXPECT_EQ(
      RunRecordText(r),
      "# HELP foldersweep_last_run_timestamp_seconds When the run ended, in "
      "seconds since "
      "1970-01-01 UTC.\n"
      "# TYPE foldersweep_last_run_timestamp_seconds gauge\n"
      "foldersweep_last_run_timestamp_seconds{foldersweep_job=\"night\"} "
      "1709845503.250\n"
      "# HELP foldersweep_last_exit_status The exit code of the run.\n"
      "# TYPE foldersweep_last_exit_status gauge\n"
      "foldersweep_last_exit_status{foldersweep_job=\"night\"} 1\n"
      "# HELP foldersweep_last_deleted_files The files the run deleted.\n"
      "# TYPE foldersweep_last_deleted_files gauge\n"
      "foldersweep_last_deleted_files{foldersweep_job=\"night\"} 3\n"
      "# HELP foldersweep_last_deleted_bytes The bytes of the files the run "
      "deleted.\n"
      "# TYPE foldersweep_last_deleted_bytes gauge\n"
      "foldersweep_last_deleted_bytes{foldersweep_job=\"night\"} 5000000000\n"
      "# HELP foldersweep_last_failed_deletions The deletions the run tried "
      "and the host "
      "refused.\n"
      "# TYPE foldersweep_last_failed_deletions gauge\n"
      "foldersweep_last_failed_deletions{foldersweep_job=\"night\"} 25\n"
      "# HELP foldersweep_last_notices The lines the run told the "
      "administrator on "
      "standard error.\n"
      "# TYPE foldersweep_last_notices gauge\n"
      "foldersweep_last_notices{foldersweep_job=\"night\"} 26\n"
      "# HELP foldersweep_last_duration_seconds How long the run took.\n"
      "# TYPE foldersweep_last_duration_seconds gauge\n"
      "foldersweep_last_duration_seconds{foldersweep_job=\"night\"} 0.042\n"
      "# HELP foldersweep_last_capped_files Of the files the run deleted, "
      "those a cap took "
      "rather than the age rule.\n"
      "# TYPE foldersweep_last_capped_files gauge\n"
      "foldersweep_last_capped_files{foldersweep_job=\"night\"} 2\n"
      "# HELP foldersweep_last_capped_bytes The bytes of the files a cap "
      "took.\n"
      "# TYPE foldersweep_last_capped_bytes gauge\n"
      "foldersweep_last_capped_bytes{foldersweep_job=\"night\"} 4000000000\n");
}

// what names the case in failure messages, job is the raw name, label is its expected escaped form
// inside the label's quotes, and file is what RunRecordFileName must return.
struct LabelCase {
  const char* what;
  std::string job;
  const char* label;
  const char* file;
};

TEST(RunRecordText, TheJobsNameCannotBreakTheFormat) {
  const LabelCase kCases[] = {
      {"plain", "night", "night", "foldersweep_night.prom"},
      {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c",
       "foldersweep_a_b_c.prom"},
      {"line feed", "a\nb 1", "a\\nb 1", "foldersweep_a_b_1.prom"},
      {"a folder in the job's name", "jobs/night", "jobs/night",
       "foldersweep_jobs_night.prom"},
      {"UTF-8 kept",
       "n\xC3\xA4"
       "cht",
       "n\xC3\xA4"
       "cht",
       "foldersweep_n__cht.prom"},
      {"Latin-1 byte",
       "n\xE4"
       "cht",
       "n?cht", "foldersweep_n_cht.prom"},
      {"controls", std::string("a\x1b[2J\x7f\xC2\x9b", 8), "a?[2J???",
       "foldersweep_a__2J___.prom"},
      {"overlong", "\xC0\xAF", "??", "foldersweep___.prom"},
      {"cut sequence", "\xE2\x82", "??", "foldersweep___.prom"},
      {"dots stay", "..", "..", "foldersweep_...prom"},
  };
  for (const LabelCase& c : kCases) {
    RunRecord r;
    r.job = c.job;
    const std::string text = RunRecordText(r);
    // The closing brace and the space in the search text make the escaped value end the label
    // exactly.
    EXPECT_NE(text.find("{foldersweep_job=\"" + std::string(c.label) + "\"} "),
              std::string::npos)
        << c.what << ": " << text;
    // One gauge line per figure, however the name is made.
    std::size_t lines = 0;
    // A line feed left unescaped in the label would add a line here and break the count.
    for (char ch : text) lines += ch == '\n';
    // Three lines per figure: HELP, TYPE and the value.
    EXPECT_EQ(lines, 3 * RecordFigures(r).size()) << c.what;
    EXPECT_EQ(RunRecordFileName(c.job), c.file) << c.what;
  }
}

// -1500 ms must print as -1.500 with the sign kept, and 7 ms must pad to 0.007.
TEST(RunRecordText, SecondsKeepTheirSignAndMilliseconds) {
  RunRecord r;
  r.ended_ms = -1500;
  r.duration_ms = 7;
  const std::string text = RunRecordText(r);
  EXPECT_NE(text.find("} -1.500\n"), std::string::npos) << text;
  EXPECT_NE(text.find("} 0.007\n"), std::string::npos) << text;
}

struct RelativeCase {
  const char* folder;
  const char* ends;
  bool relative;
};

// ends lists the host's separator characters. An empty folder, one that starts with a separator,
// and "C:data" when ':' is a separator all count as not relative. "C:data" with only '/' as a
// separator, and "../x", count as relative.
TEST(RelativeFolder, ByTheHostsSeparators) {
  const RelativeCase kCases[] = {
      {"data", "/", true},         {"/data", "/", false},
      {"./data", "/", true},       {"", "/", false},
      {"C:\\data", "/\\:", false}, {"\\\\srv\\x", "/\\:", false},
      {"\\data", "/\\:", false},   {"data\\x", "/\\:", true},
      {"C:data", "/\\:", false},   {"C:data", "/", true},
      {"../x", "/\\:", true},
  };
  // On failure the message gives the folder and the separator set, because the same folder can
  // give opposite results under different sets.
  for (const RelativeCase& c : kCases)
    EXPECT_EQ(RelativeFolder(c.folder, c.ends), c.relative)
        << c.folder << " by " << c.ends;
}

}  // namespace
}  // namespace fsw
