// The command lines that ask for the usage or the version, the texts, and
// both programs answering them over the in-memory host without a trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/calendar.h"
#include "fake/fake_host.h"
#include "preview/preview.h"
#include "run/program_info.h"
#include "run/run.h"
#include "lib/packed_time.h"

namespace fsw {
namespace {

// One row of the parse table: the arguments, which program parses them, whether Windows slash
// options are on, and the expected mode, job name and what_if flag.
struct ParseCase {
  std::vector<std::string> arguments;
  Program program;
  bool dos;
  Mode mode;
  const char* job;
  bool what_if;
};

// The job is the first argument that is not an option, and a later plain argument is ignored.
// After "--" every argument is a name, even one shaped like an option. Only "--" itself and the
// options each program knows are taken as options.
TEST(ParseArguments, OptionsAreNeverJobNames) {
  using P = Program;
  // Example: {"--", "a", "--", "-x"} gives job "a" in run mode. The first "--" ends option
  // parsing, so the second "--" and "-x" are plain arguments after the job, and nothing is
  // refused. A refused line still reports a job named before or after the bad option, as {"-x",
  // "night"} shows.
  const ParseCase kCases[] = {
      {{}, P::kJob, false, Mode::kRun, "", false},
      {{"night"}, P::kJob, false, Mode::kRun, "night", false},
      {{"night", "more"}, P::kJob, false, Mode::kRun, "night", false},
      {{"--help"}, P::kJob, false, Mode::kHelp, "", false},
      {{"-h"}, P::kJob, false, Mode::kHelp, "", false},
      {{"--help", "night"}, P::kJob, false, Mode::kHelp, "night", false},
      {{"night", "-h"}, P::kJob, false, Mode::kHelp, "night", false},
      {{"--version"}, P::kJob, false, Mode::kVersion, "", false},
      {{"--version", "--help"}, P::kJob, false, Mode::kHelp, "", false},
      {{"/?"}, P::kJob, true, Mode::kHelp, "", false},
      {{"/?"}, P::kJob, false, Mode::kRun, "/?", false},  // a job name off
                                                          // Windows
      // On Windows the options' own form: '/' for "--", letters in any
      // case; a '/' argument that names none refuses the line.
      {{"/h"}, P::kJob, true, Mode::kRefused, "", false},
      {{"/h"}, P::kJob, false, Mode::kRun, "/h", false},
      {{"night", "/dry-run"}, P::kJob, true, Mode::kDryRun, "night", false},
      {{"/CHECK", "night"}, P::kJob, true, Mode::kCheck, "night", false},
      {{"/Help"}, P::kJob, true, Mode::kHelp, "", false},
      {{"/version"}, P::kJob, true, Mode::kVersion, "", false},
      {{"night", "/nosuch"}, P::kJob, true, Mode::kRefused, "night", false},
      {{"/"}, P::kJob, true, Mode::kRefused, "", false},
      {{"--", "/check"}, P::kJob, true, Mode::kRun, "/check", false},
      {{"/check", "night"},
       P::kJob,
       false,
       Mode::kRun,
       "/check",
       false},  // a job name off Windows
      {{"/what-if", "night"}, P::kPreview, true, Mode::kRun, "night", true},
      {{"help"}, P::kJob, false, Mode::kRun, "help", false},
      {{"--check", "night"}, P::kJob, false, Mode::kCheck, "night", false},
      {{"night", "--check"}, P::kJob, false, Mode::kCheck, "night", false},
      {{"--dry-run", "night"}, P::kJob, false, Mode::kDryRun, "night", false},
      {{"night.ini", "--dry-run"},
       P::kJob,
       false,
       Mode::kDryRun,
       "night.ini",
       false},
      {{"--", "-odd"}, P::kJob, false, Mode::kRun, "-odd", false},
      {{"--check", "--", "-odd"}, P::kJob, false, Mode::kCheck, "-odd", false},
      {{"--", "--help"}, P::kJob, false, Mode::kRun, "--help", false},
      {{"--", "a", "--", "-x"}, P::kJob, false, Mode::kRun, "a", false},
      // Refused wherever they stand, --help or not.
      {{"-x"}, P::kJob, false, Mode::kRefused, "", false},
      {{"-x", "night"}, P::kJob, false, Mode::kRefused, "night", false},
      {{"night", "-x"}, P::kJob, false, Mode::kRefused, "night", false},
      {{"--helpme"}, P::kJob, false, Mode::kRefused, "", false},
      {{"--HELP"}, P::kJob, true, Mode::kRefused, "", false},
      {{"-"}, P::kJob, false, Mode::kRefused, "", false},
      {{"--help", "-x"}, P::kJob, false, Mode::kRefused, "", false},
      {{"--what-if", "night"}, P::kJob, false, Mode::kRefused, "night", false},
      {{"--check", "--dry-run", "night"},
       P::kJob,
       false,
       Mode::kRefused,
       "night",
       false},
      // The preview: --what-if its own, --dry-run what it always does.
      {{"--what-if", "night"}, P::kPreview, false, Mode::kRun, "night", true},
      {{"night", "--what-if"}, P::kPreview, false, Mode::kRun, "night", true},
      {{"--dry-run", "night"}, P::kPreview, false, Mode::kRun, "night", false},
      {{"--check", "night"}, P::kPreview, false, Mode::kCheck, "night", false},
      {{"--check", "--what-if"}, P::kPreview, false, Mode::kRefused, "", true},
      {{"-n"}, P::kPreview, false, Mode::kRefused, "", false},
      // The job's --strict and --record=: runs, or a check with --strict;
      // neither with a dry run, no record with a check, and the preview
      // knows neither.
      {{"--strict", "night"}, P::kJob, false, Mode::kRun, "night", false},
      {{"night", "--record=/m"}, P::kJob, false, Mode::kRun, "night", false},
      {{"--check", "--strict", "night"},
       P::kJob,
       false,
       Mode::kCheck,
       "night",
       false},
      {{"--dry-run", "--strict", "night"},
       P::kJob,
       false,
       Mode::kRefused,
       "night",
       false},
      {{"--dry-run", "--record=/m"}, P::kJob, false, Mode::kRefused, "", false},
      {{"--check", "--record=/m"}, P::kJob, false, Mode::kRefused, "", false},
      {{"--record=", "night"}, P::kJob, false, Mode::kRefused, "night", false},
      {{"--record", "/m"}, P::kJob, false, Mode::kRefused, "/m", false},
      {{"--", "--strict"}, P::kJob, false, Mode::kRun, "--strict", false},
      {{"--strict", "night"},
       P::kPreview,
       false,
       Mode::kRefused,
       "night",
       false},
      {{"--record=/m", "night"},
       P::kPreview,
       false,
       Mode::kRefused,
       "night",
       false},
  };
  for (const ParseCase& c : kCases) {
    // ParseArguments takes Text, so each row's std::string arguments are converted here.
    std::vector<Text> args(c.arguments.begin(), c.arguments.end());
    const Invocation got = ParseArguments(args, c.program, c.dos);
    std::string line;
    // Builds a trace such as "[night][-h]" so a failing row names its own arguments, and an empty
    // argument still shows as "[]".
    for (const std::string& a : c.arguments) line += "[" + a + "]";
    EXPECT_EQ(got.mode, c.mode) << line;
    EXPECT_EQ(got.job, c.job) << line;
    EXPECT_EQ(got.what_if, c.what_if) << line;
    // job_index counts arguments from 1. For {"--check", "night"} it is 2, so arguments[1] must
    // equal the job. It is only checked when a job was named.
    if (!got.job.empty()) {
      EXPECT_EQ(Text(c.arguments[static_cast<std::size_t>(got.job_index - 1)]),
                got.job)
          << line;
    }
    // The refusal reason is filled exactly when the mode is kRefused, never in any other mode.
    EXPECT_EQ(got.mode == Mode::kRefused, !got.refused.empty()) << line;
  }
}

// The value after "--record=" is kept whole, including its space. Without these options the folder
// stays empty and strict stays off.
TEST(ParseArguments, TheRecordsFolderAndStrictAreKept) {
  // An initializer list of string literals is passed where the table test passed a vector of Text.
  const Invocation both = ParseArguments(
      {"--record=/var/lib/x y", "--strict", "night"}, Program::kJob, false);
  EXPECT_EQ(both.record_folder, "/var/lib/x y");
  EXPECT_TRUE(both.strict);
  const Invocation plain = ParseArguments({"night"}, Program::kJob, false);
  EXPECT_EQ(plain.record_folder, "");
  EXPECT_FALSE(plain.strict);
  // The refusal reason for a forbidden pair names both options in the order they are listed.
  EXPECT_EQ(
      ParseArguments({"--dry-run", "--strict"}, Program::kJob, false).refused,
      "--dry-run and --strict together");
}

// The refusal is the program's name, a colon, the reason and the line end, followed by a one-line
// usage that points to --help. The preview's form is checked only up to the start of its usage
// line.
TEST(RefusalText, NamesWhatWasRefusedThenTheUsage) {
  EXPECT_EQ(RefusalText(Program::kJob, "unknown option -x", "\n"),
            "foldersweep: unknown option -x\n"
            "Usage: foldersweep [--check | --dry-run] [--] [JOB]; foldersweep "
            "--help for more\n");
  const Text preview =
      RefusalText(Program::kPreview, "unknown option -n", "\r\n");
  EXPECT_EQ(preview.rfind("foldersweep-preview: unknown option -n\r\nUsage: "
                          "foldersweep-preview ",
                          0),
            0u)
      << preview;
}

// FOLDERSWEEP_TEST_VERSION is supplied by the test build, so the version line must carry exactly
// that text after the program's name and a space.
TEST(InfoText, NamesTheProgramAndTheProjectVersion) {
  EXPECT_EQ(InfoText(Program::kJob, InfoRequest::kVersion, "\n"),
            std::string("foldersweep ") + FOLDERSWEEP_TEST_VERSION + "\n");
  EXPECT_EQ(
      InfoText(Program::kPreview, InfoRequest::kVersion, "\r\n"),
      std::string("foldersweep-preview ") + FOLDERSWEEP_TEST_VERSION + "\r\n");
  // The help text is checked the same way for both programs: it starts with the usage, names the
  // settings file, the exit codes and the manual, and differs between "\n" and "\r\n" only in its
  // line ends.
  for (Program p : {Program::kJob, Program::kPreview}) {
    const std::string lf = InfoText(p, InfoRequest::kHelp, "\n");
    const std::string crlf = InfoText(p, InfoRequest::kHelp, "\r\n");
    EXPECT_EQ(lf.rfind("Usage: foldersweep", 0), 0u) << lf;
    for (const char* part : {"JOB.ini", "Exit codes", "Manual: man "})
      EXPECT_NE(lf.find(part), std::string::npos) << part;
    EXPECT_EQ(lf.find('\r'), std::string::npos);
    std::size_t lines = 0;
    // Every newline in the CRLF form must follow a carriage return. The newline count must also
    // match the LF form, so no line is added or lost when the line end changes.
    for (std::size_t i = 0; i < crlf.size(); ++i)
      if (crlf[i] == '\n') {
        ++lines;
        EXPECT_EQ(crlf[i - 1], '\r');
      }
    EXPECT_EQ(lines,
              static_cast<std::size_t>(std::count(lf.begin(), lf.end(), '\n')));
  }
}

// One command line tried against both programs. dos turns on slash help and CRLF line ends, and
// answers says whether help or version text is expected instead of a run.
struct ProgramCase {
  const char* what;
  std::string argument1;
  std::string argument2;
  bool dos;
  bool answers;
};

class BothPrograms : public ::testing::TestWithParam<ProgramCase> {};

// The name generator turns each row's what into the test name. "help_word" and
// "slash_question_elsewhere" are rows whose argument is a job name, so those programs run.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, BothPrograms,
    ::testing::Values(
        ProgramCase{"help", "--help", "", false, true},
        ProgramCase{"version", "--version", "", false, true},
        ProgramCase{"slash_question_on_windows", "/?", "", true, true},
        ProgramCase{"slash_question_elsewhere", "/?", "", false, false},
        ProgramCase{"dash_h", "-h", "", false, true},
        ProgramCase{"help_word", "help", "", false, false},
        ProgramCase{"help_and_more", "--help", "night", false, true}),
    [](const auto& info) { return std::string(info.param.what); });

// An answer writes only standard output: no log, no settings read, nothing
// listed or deleted. A command line without options names a job, which runs.
TEST_P(BothPrograms, AnswerTouchesNothingElseRuns) {
  const ProgramCase& c = GetParam();
  // The same command line goes to the job (preview false) and to the preview (preview true), each
  // on a fresh host.
  for (bool preview : {false, true}) {
    FakeHost host;
    host.argument1 = c.argument1;
    host.argument2 = c.argument2;
    host.profile.slash_asks_help = c.dos;
    host.profile.line_end = c.dos ? "\r\n" : "\n";
    host.now = LocalDateTime{2024, 3, 7, 21, 5, 3, 0};
    // A settings file named after argument1 is added, so a job named by that argument, such as
    // "help" giving /start/help.ini, can actually run.
    host.AddFile("/start/" + c.argument1 + ".ini",
                 PackTime(LocalDateTime{2024, 1, 1, 0, 0, 0, 0}), kAttrArchive,
                 "[Folder]\r\nFolderName=/start\r\n");
    Host h = host.host();
    // The job takes RunPreview as its dry-run hook, the same slot that takes a stub in the
    // allocation test.
    const int code = preview ? RunPreview(h, host.profile)
                             : RunProgram(h, host.profile, RunPreview);
    EXPECT_EQ(code, 0);
    if (c.answers) {
      // An answer makes no host call at all; only the captured standard output changes.
      EXPECT_TRUE(host.calls.empty()) << c.what;
      // The version text starts with the program's name at offset 0. The help text starts with
      // "Usage: ", which is 7 bytes, so the name is expected at offset 7.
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

// An unknown option, wherever it stands, gets the usage line on standard
// error and exit code 2, and nothing is read, listed, logged or deleted.
TEST(BothProgramsRefuse, AnUnknownOptionTouchesNothing) {
  // The unknown option comes first, last, alone, as a near-miss of --help, or after a valid
  // --dry-run. Each line must be refused before anything runs.
  const std::vector<std::vector<std::string>> kLines = {
      {"-x"},
      {"-x", "night"},
      {"night", "-x"},
      {"--helpme"},
      {"night", "--dry-run", "-q"}};
  for (bool preview : {false, true}) {
    for (const auto& line : kLines) {
      FakeHost host;
      host.SetArguments(line);
      host.AddFile("/start/night.ini", 0, kAttrArchive,
                   "[Folder]\r\nFolderName=/start\r\n");
      Host h = host.host();
      // Exit code 2 marks a refused command line, apart from 0 for a run or an answer.
      EXPECT_EQ(preview ? RunPreview(h, host.profile)
                        : RunProgram(h, host.profile, RunPreview),
                2)
          << line.back();
      EXPECT_TRUE(host.calls.empty()) << line.back();
      EXPECT_TRUE(host.out.empty());
      EXPECT_NE(host.err.find("Usage: foldersweep"), std::string::npos)
          << host.err;
      // The error output must start with that program's own name and the refusal, and the usage
      // follows it.
      EXPECT_EQ(host.err.rfind(preview ? "foldersweep-preview: unknown option -"
                                       : "foldersweep: unknown option -",
                               0),
                0u)
          << host.err;
    }
  }
}

// The refused option is shown by the host's rule, as every notice is: no
// byte of it ends the line, starts a false one or drives a terminal.
TEST(BothProgramsRefuse, AnUnknownOptionIsShownByTheRule) {
  // The option mixes terminal control sequences, a carriage return, a newline and a multi-byte
  // sequence around text that mimics a real notice.
  const std::string option =
      "-x\x1b[2K\rfoldersweep: night: \x9b"
      "1A\n\xe2\x80\xae";
  for (bool preview : {false, true}) {
    FakeHost host;
    host.SetArguments({option, "night"});
    Host h = host.host();
    EXPECT_EQ(preview ? RunPreview(h, host.profile)
                      : RunProgram(h, host.profile, RunPreview),
              2);
    const std::string name = preview ? "foldersweep-preview" : "foldersweep";
    // Only the first line is compared, up to its first '\n', so the embedded newline cannot have
    // ended it. Traced against the expected text: each control byte, the carriage return and the
    // newline become '?', the three-byte sequence becomes one '?', and printable bytes such as
    // "[2K" and "1A" stay.
    EXPECT_EQ(host.err.substr(0, host.err.find('\n') + 1),
              name + ": unknown option -x?[2K?foldersweep: night: ?1A??\n");
  }
}

// The host learns which argument, and which bytes of it, the job's name
// is: on Windows the job's files are named by that piece's exact wide
// characters, never by another argument's.
TEST(JobNamePiece, TheHostIsToldWhichArgumentNamesTheJob) {
  // argument counts command-line arguments from 1, with 0 meaning the program's own path. begin
  // and end mark the job name's bytes within that argument, with end exclusive.
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    const char* executable;
    int argument;
    // Example: in jobs\x\night.ini the directory ends at byte 6 and ".ini" starts at 12, so the
    // name is bytes 7 to 12, "night". In C:\tools\nightly.exe the name is bytes 9 to 16,
    // "nightly".
    std::size_t begin, end;
  } cases[] = {
      {"the job after an option",
       {"--check", "jobs\\x\\night.ini"},
       "fs.exe",
       2,
       7,
       12},
      {"a second argument is ignored",
       {"night", "other.ini"},
       "fs.exe",
       1,
       0,
       5},
      {"after --", {"--", "night"}, "fs.exe", 2, 0, 5},
      {"no argument: the program's path",
       {},
       "C:\\tools\\nightly.exe",
       0,
       9,
       16},
      {"an argument that cuts to nothing",
       {".ini"},
       "C:\\tools\\nightly.exe",
       0,
       9,
       16},
  };
  for (const Case& c : cases) {
    for (bool preview : {false, true}) {
      FakeHost host;
      host.arguments.assign(c.arguments.begin(), c.arguments.end());
      host.arguments_set = true;
      host.executable_path = c.executable;
      host.now = LocalDateTime{2024, 3, 7, 21, 5, 3, 0};
      Host h = host.host();
      // Exit codes are not checked here; only what the host was told about the job's name matters.
      if (preview)
        RunPreview(h, host.profile);
      else
        RunProgram(h, host.profile, RunPreview);
      EXPECT_EQ(host.job_named_from.argument, c.argument) << c.what << preview;
      EXPECT_EQ(host.job_named_from.begin, c.begin) << c.what << preview;
      EXPECT_EQ(host.job_named_from.end, c.end) << c.what << preview;
    }
  }
}

}  // namespace
}  // namespace fsw
