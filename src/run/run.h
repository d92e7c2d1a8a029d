// The job's entry: the run sequence with its early exits, the closing
// step, the failure report and the exit code.
#pragma once

#include <cstdint>

#include "base/types.h"
#include "host/host.h"

namespace fsw {

// The line that tells the administrator on standard error why the target
// folder was not entered, when the host had more to say than that it is
// not there: "foldersweep: night: /tmp/applogs not entered: <why>".
Text NotEnteredNotice(const char* program, const Text& job_name,
                      const Text& folder, const Text& why, const Text& line_end);

// The two-line failure report.
Text FailureReport(const char* kind_name, const Text& module,
                   std::uint32_t place, const Text& message);

class SweepObserver;
enum class Program;

// One whole run; returns the exit code (0 or 1). An observer, when given,
// is told the sweep's ruling on every entry. `program` names the program
// in what it tells on standard error.
int RunJob(Host& host, SweepObserver* observer = nullptr);
int RunJob(Host& host, SweepObserver* observer, Program program);

// The program foldersweep: its usage or version when the command line asks
// for them (exit code 0, nothing else done), else one whole run.
int RunProgram(Host& host);

}  // namespace fsw
