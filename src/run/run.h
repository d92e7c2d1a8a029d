// The job's entry: the run sequence with its early exits, the closing
// step, the failure report and the exit code.
#pragma once

#include <cstdint>

#include "base/host_profile.h"
#include "base/shown_text.h"
#include "base/types.h"
#include "host/host.h"

namespace fsw {

// The line that tells the administrator on standard error why the target
// folder was not entered, when the host had more to say than that it is
// not there: "foldersweep: night: /tmp/applogs not entered: <why>". The
// job name, the folder and the reason (paths the walk built from link
// texts) are shown by the shown-text rule: a name must not forge a notice
// of its own for cron's mail or the journal.
Text NotEnteredNotice(const char* program, const Text& job_name,
                      const Text& folder, const Text& why, const Text& line_end,
                      ShownTextRule rule);

// The two-line failure report, its fixed words from `texts`.
Text FailureReport(const char* kind_name, const Text& module,
                   std::uint32_t place, const Text& message,
                   const MessageTexts& texts);

class SweepObserver;
enum class Program;

// How the command line asks a run to go beyond the plain one.
struct RunOptions {
  // What --check finds stops the run before its sweep (exit 1, nothing
  // deleted), and a deletion that failed makes it exit 1.
  bool strict = false;
  // The folder of the run record; none when empty.
  Text record_folder;
  // Every line of the log shown by the shown-text rule, not only a deleted
  // name: the preview's log goes to standard output, where an escape in a
  // folder or job name would steer the terminal.
  bool log_lines_shown = false;
};

// Each of these runs over `host` by the host's `profile`, which the
// program's entry read once at start-up (Regional::LoadProfile).

// One whole run; returns the exit code (0 or 1). An observer, when given,
// is told the sweep's ruling on every entry. `program` names the program
// in what it tells on standard error.
int RunJob(Host& host, const HostProfile& profile, SweepObserver* observer,
           Program program);
// The same with the options: a strict run, and the run record written
// after the run (its folder taken from where the run starts), whatever the
// run's outcome.
int RunJob(Host& host, const HostProfile& profile, SweepObserver* observer,
           Program program, const RunOptions& options);

// The out-of-memory failure of a run that ran out of memory before or
// after its own steps (reading the command line, the preview's summary):
// the failure report; returns the exit code, 1.
int ReportOutOfMemory(Host& host, const HostProfile& profile);

// The program foldersweep: its usage or version when the command line asks
// for them (exit code 0, nothing else done), the usage line for an option
// it does not know (2), --check, --dry-run (handed to `dry_run`, the
// preview's run, which reads the command line itself), else one whole run.
// The preview is passed in, never assumed: without it --dry-run could only
// be refused or run as a deleting run.
int RunProgram(Host& host, const HostProfile& profile,
               int (&dry_run)(Host&, const HostProfile&));

}  // namespace fsw
