// The usage and version texts and the test of the command line that asks
// for them.
#include "run/program_info.h"

#include <cstddef>

#ifndef FOLDERSWEEP_VERSION
#error "the build defines FOLDERSWEEP_VERSION (the project's version)"
#endif

namespace fsw {

namespace {

constexpr char kJobUsage[] =
    "Usage: foldersweep [JOB]\n"
    "\n"
    "Deletes the plain files directly inside one folder that were last\n"
    "written at or before local midnight a number of days ago, sparing\n"
    "subfolders, read-only, hidden and system files and every file a mask\n"
    "keeps, and records each deletion in a log. It asks nothing and shows\n"
    "nothing: a scheduler starts it, once per job.\n"
    "\n"
    "JOB is the job's name, or the path of a file named after the job\n"
    "(night.ini, for instance), whose directory and extension are dropped.\n"
    "Without it, the program's own name is the job's name. Every argument\n"
    "but a lone --help or --version (or /? on Windows), -h and help\n"
    "included, is a job name.\n"
    "\n"
    "Reads    JOB.ini in the current directory: [Folder] FolderName and\n"
    "         OffFile (masks of files to keep), [Period] PreservePeriod\n"
    "         (days to keep, default 7).\n"
    "Writes   JOB.log in the current directory, anew on every run.\n"
    "Deletes  the expired plain files of FolderName, nothing else.\n"
    "\n"
    "Exit codes: 0 after a complete run and after an early exit (no\n"
    "JOB.ini, an empty FolderName, a folder it cannot enter), each noted in\n"
    "the log; 1 after a failure, reported on standard output.\n"
    "\n"
    "foldersweep-preview JOB shows what a run would delete.\n"
    "Manual: man foldersweep (README.md in the Windows package).\n";

constexpr char kPreviewUsage[] =
    "Usage: foldersweep-preview [--what-if] [JOB]\n"
    "\n"
    "Shows what a run of foldersweep job JOB would delete, deleting\n"
    "nothing: the lines the job's log would hold, on standard output, then\n"
    "a summary of what would be deleted and what kept, and why. With\n"
    "--what-if it adds a table of what each of several PreservePeriod\n"
    "values would delete today.\n"
    "\n"
    "JOB is named as for foldersweep; without it, the program's own name\n"
    "without \"-preview\" is the job's name. Every argument but a lone\n"
    "--help or --version (or /? on Windows), -h and help included, is a\n"
    "job name.\n"
    "\n"
    "Reads    JOB.ini in the current directory and lists its folder.\n"
    "Writes   nothing but standard output: no log, no deletion.\n"
    "\n"
    "Exit codes: 0 as a run of the job would end with 0; 1 after a\n"
    "failure, reported on standard output.\n"
    "\n"
    "Manual: man foldersweep-preview (README.md in the Windows package).\n";

Text WithLineEnds(const char* text, const Text& line_end) {
  Text out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n')
      out += line_end;
    else
      out += *p;
  }
  return out;
}

}  // namespace

InfoRequest InfoRequestOf(const Text& argument1, int argument_count,
                          bool dos_options) {
  if (argument_count != 1) return InfoRequest::kNone;
  if (argument1 == "--help" || (dos_options && argument1 == "/?"))
    return InfoRequest::kHelp;
  if (argument1 == "--version") return InfoRequest::kVersion;
  return InfoRequest::kNone;
}

const char* ProgramName(Program program) {
  return program == Program::kJob ? "foldersweep" : "foldersweep-preview";
}

Text InfoText(Program program, InfoRequest request, const Text& line_end) {
  const char* name = ProgramName(program);
  switch (request) {
    case InfoRequest::kNone: return Text();
    case InfoRequest::kVersion:
      return Text(name) + " " + FOLDERSWEEP_VERSION + line_end;
    case InfoRequest::kHelp:
      return WithLineEnds(
          program == Program::kJob ? kJobUsage : kPreviewUsage, line_end);
  }
  return Text();
}

bool AnswerInfoRequest(Host& host, Program program) {
  const bool windows = host.regional.LoadCodePage().windows_host;
  const InfoRequest request =
      InfoRequestOf(host.command_line.Argument1(),
                    host.command_line.ArgumentCount(), windows);
  if (request == InfoRequest::kNone) return false;
  host.console.WriteStdout(InfoText(program, request, windows ? "\r\n" : "\n"));
  return true;
}

}  // namespace fsw
