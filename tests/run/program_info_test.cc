// The command lines that ask for the usage or the version, the texts, and
// both programs answering them over the in-memory host without a trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/calendar.h"
#include "fake/fake_host.h"
#include "preview/preview.h"
#include "run/program_info.h"
#include "run/run.h"

namespace fsw {
namespace {

struct RequestCase {
  const char* argument1;
  int count;
  bool dos;
  InfoRequest request;
};

TEST(InfoRequestOf, OnlyALoneExactTextAsks) {
  const RequestCase kCases[] = {
      {"--help", 1, false, InfoRequest::kHelp},
      {"--version", 1, false, InfoRequest::kVersion},
      {"--help", 1, true, InfoRequest::kHelp},
      {"--version", 1, true, InfoRequest::kVersion},
      {"/?", 1, true, InfoRequest::kHelp},
      {"/?", 1, false, InfoRequest::kNone},  // a job name off Windows
      // Job names, as they always were.
      {"-h", 1, false, InfoRequest::kNone},
      {"help", 1, false, InfoRequest::kNone},
      {"--helpme", 1, false, InfoRequest::kNone},
      {"--HELP", 1, true, InfoRequest::kNone},
      {"--help ", 1, false, InfoRequest::kNone},
      {"-help", 1, false, InfoRequest::kNone},
      {"--version.ini", 1, false, InfoRequest::kNone},
      {"-?", 1, true, InfoRequest::kNone},
      {"/h", 1, true, InfoRequest::kNone},
      {"night", 1, false, InfoRequest::kNone},
      // Not the only argument.
      {"--help", 2, false, InfoRequest::kNone},
      {"--version", 3, false, InfoRequest::kNone},
      {"/?", 2, true, InfoRequest::kNone},
      {"", 0, false, InfoRequest::kNone},
  };
  for (const RequestCase& c : kCases)
    EXPECT_EQ(InfoRequestOf(c.argument1, c.count, c.dos), c.request)
        << "[" << c.argument1 << "] count " << c.count << " dos " << c.dos;
}

TEST(InfoText, NamesTheProgramAndTheProjectVersion) {
  EXPECT_EQ(InfoText(Program::kJob, InfoRequest::kVersion, "\n"),
            std::string("foldersweep ") + FOLDERSWEEP_TEST_VERSION + "\n");
  EXPECT_EQ(InfoText(Program::kPreview, InfoRequest::kVersion, "\r\n"),
            std::string("foldersweep-preview ") + FOLDERSWEEP_TEST_VERSION +
                "\r\n");
  for (Program p : {Program::kJob, Program::kPreview}) {
    const std::string lf = InfoText(p, InfoRequest::kHelp, "\n");
    const std::string crlf = InfoText(p, InfoRequest::kHelp, "\r\n");
    EXPECT_EQ(lf.rfind("Usage: foldersweep", 0), 0u) << lf;
    for (const char* part : {"JOB.ini", "Exit codes", "Manual: man "})
      EXPECT_NE(lf.find(part), std::string::npos) << part;
    EXPECT_EQ(lf.find('\r'), std::string::npos);
    std::size_t lines = 0;
    for (std::size_t i = 0; i < crlf.size(); ++i)
      if (crlf[i] == '\n') {
        ++lines;
        EXPECT_EQ(crlf[i - 1], '\r');
      }
    EXPECT_EQ(lines, static_cast<std::size_t>(
                         std::count(lf.begin(), lf.end(), '\n')));
  }
}

struct ProgramCase {
  const char* what;
  std::string argument1;
  std::string argument2;
  bool dos;
  bool answers;
};

class BothPrograms : public ::testing::TestWithParam<ProgramCase> {};

INSTANTIATE_TEST_SUITE_P(
    CommandLines, BothPrograms,
    ::testing::Values(
        ProgramCase{"help", "--help", "", false, true},
        ProgramCase{"version", "--version", "", false, true},
        ProgramCase{"slash_question_on_windows", "/?", "", true, true},
        ProgramCase{"slash_question_elsewhere", "/?", "", false, false},
        ProgramCase{"dash_h", "-h", "", false, false},
        ProgramCase{"help_word", "help", "", false, false},
        ProgramCase{"helpme", "--helpme", "", false, false},
        ProgramCase{"help_and_more", "--help", "night", false, false}),
    [](const auto& info) { return std::string(info.param.what); });

// An answer writes only standard output: no log, no settings read, nothing
// listed or deleted. Any other command line names a job, which runs.
TEST_P(BothPrograms, AnswerTouchesNothingElseRuns) {
  const ProgramCase& c = GetParam();
  for (bool preview : {false, true}) {
    FakeHost host;
    host.argument1 = c.argument1;
    host.argument2 = c.argument2;
    host.code_page.windows_host = c.dos;
    host.now = LocalDateTime{2024, 3, 7, 21, 5, 3, 0};
    host.AddFile("/start/" + c.argument1 + ".ini",
                 PackTime(LocalDateTime{2024, 1, 1, 0, 0, 0, 0}), kAttrArchive,
                 "[Folder]\r\nFolderName=/start\r\n");
    Host h = host.host();
    const int code = preview ? RunPreview(h) : RunProgram(h);
    EXPECT_EQ(code, 0);
    if (c.answers) {
      EXPECT_TRUE(host.calls.empty()) << c.what;
      EXPECT_EQ(host.out.rfind(preview ? "foldersweep-preview" : "foldersweep",
                               c.argument1 == "--version" ? 0 : 7),
                c.argument1 == "--version" ? 0u : 7u)
          << host.out;
    } else {
      EXPECT_FALSE(host.calls.empty()) << c.what;
      EXPECT_EQ(host.out.find("Usage:"), std::string::npos);
      // The job writes its log; the preview makes none.
      EXPECT_EQ(host.log_writes.empty(), preview);
    }
  }
}

}  // namespace
}  // namespace fsw
