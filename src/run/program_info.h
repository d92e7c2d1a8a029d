// The options of the two programs and what they answer instead of running:
// their usage text for "--help" or "-h" (and "/?" where options are written
// the DOS way), their name and version for "--version", and the usage line
// for an option they do not know.
#pragma once

#include <vector>

#include "base/types.h"
#include "host/host.h"

namespace fsw {

enum class InfoRequest { kHelp, kVersion };

enum class Program { kJob, kPreview };

// What the command line asks for. An option is never taken for a job name:
// an unknown one is refused wherever it stands.
enum class Mode { kRun, kHelp, kVersion, kCheck, kDryRun, kRefused };

struct Invocation {
  Mode mode = Mode::kRun;
  Text job;           // the first argument that is no option ("" when none)
  int job_index = 0;  // its place among the arguments, 1 for the first; 0: none
  Text refused;       // what was refused, for the line above the usage
  bool what_if = false;  // the preview's --what-if
  // The job's --strict: what --check finds stops the run before anything
  // is deleted, and a failed deletion fails the run.
  bool strict = false;
  // The job's --record=FOLDER: the folder of the run record, as written;
  // empty without it.
  Text record_folder;
};

// Reads the arguments (program's name excluded). Known: --help, -h,
// --version, --check, --dry-run (the preview: also --what-if), and with
// `dos_options` "/?" and each long option with '/' for "--" in any letter
// case ("/Check"); "--" ends the options, so "-- -odd" names the job
// -odd. Any other argument that begins with '-' (or, with `dos_options`,
// '/') refuses the whole line; so do --check and --dry-run together. The
// job also takes --strict and --record=FOLDER, neither with --dry-run, nor
// --record with --check, nor --record without a folder. Help wins over
// version, and both over the rest. Plain arguments after the first are
// ignored.
Invocation ParseArguments(const std::vector<Text>& arguments, Program program,
                          bool dos_options);

// The program's own name, as its answers and notices give it.
const char* ProgramName(Program program);

// The text answering the request, each line ending in `line_end`.
Text InfoText(Program program, InfoRequest request, const Text& line_end);

// The two lines a refused command line gets on standard error.
Text RefusalText(Program program, const Text& refused, const Text& line_end);

// The command line's invocation, its options read in the profile's style.
// For help and version it writes the answer to standard output, for a
// refused line the usage to standard error, each line ending as the
// profile's console lines do; touches nothing else either way.
Invocation Invoke(Host& host, const HostProfile& profile, Program program);

}  // namespace fsw
