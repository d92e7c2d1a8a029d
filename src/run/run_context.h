// What a run carries from its job name to its exit code, and the steps the
// whole run and --check share: the notices, the settings' reads, the
// folder's entry and the checks a strict run makes.
#pragma once

#include <cstdint>
#include <vector>

#include "base/host_profile.h"
#include "base/types.h"
#include "host/host.h"
#include "log/run_log.h"
#include "run/program_info.h"
#include "run/run.h"
#include "settings/settings.h"
#include "sweep/age_sweep.h"
#include "sweep/cap_sweep.h"

namespace fsw {

// Made by StartRun; each member past the four the run is given starts as
// written here, so that the maker names only what it sets.
struct RunContext {
  Host& host;
  SweepObserver* observer;
  Program program;
  const HostProfile& profile;
  Text job_name{};
  RunLog log{};
  // --check: notices are kept for standard output, nothing goes to the
  // event log, and the run stops before anything is deleted or logged.
  bool checking = false;
  std::vector<Text> check_notices{};
  int notices = 0;
  FailedDeletions failed{};
  // What the sweep deleted by the age rule and by the caps, and whether
  // the caps were met: the run's result beside its exit code.
  SweepTotals totals{};
  RunOptions options{};
};

// The settings a run takes from the file; the folder empty ends it early.
struct ReadSettings {
  Text folder;
  Text off_file;
  Text period;  // as written
  std::vector<Text> masks;
  std::int32_t negated_days = 0;
  CapKeys caps;
};

// The context of a whole run or of --check (`checking`), its job named from
// the command line: the one place a run's context is made.
RunContext StartRun(Host& host, const HostProfile& profile,
                    SweepObserver* observer, Program program, bool checking,
                    const RunOptions& options);

const Text& LineEnd(const RunContext& run);

// A notice: one whole line, its end included, for the administrator.
void Emit(RunContext& run, const Text& line, EventLevel level);
// "foldersweep: night: <what>" and its line end.
Text NoticeLine(const RunContext& run, const Text& what);
// Emit of NoticeLine.
void Tell(RunContext& run, const Text& what,
          EventLevel level = EventLevel::kWarning);

// Whether the run says more of what it finds: --check and a strict run.
bool Looking(const RunContext& run);

// Steps 5 to 8: the existence test, the load and the reads, each notice of
// the file told. An early exit here leaves its log line to the caller, as
// --check writes none.
enum class SettingsOutcome { kRead, kMissing, kEmptyFolder };
SettingsOutcome ReadJobSettings(RunContext& run, ReadSettings* out);

// Step 9: true once the folder is entered, else its notice told.
bool EnterFolder(RunContext& run, const Text& folder);

// What --check and a strict run find before the folder is entered, and
// once it is.
void CheckBeforeEntry(RunContext& run, const ReadSettings& s);
void CheckAfterEntry(RunContext& run, const ReadSettings& s);

// The caps the settings ask for that the folder allows, each refusal told;
// `room` is measured when any cap limits the folder.
Caps CapsToApply(RunContext& run, const ReadSettings& s, FolderRoom* room);

}  // namespace fsw
