// What the two programs answer instead of running: their usage text for
// "--help" (and "/?" where options are written the DOS way) and their name
// and version for "--version".
#pragma once

#include "base/types.h"
#include "host/host.h"

namespace fsw {

enum class InfoRequest { kNone, kHelp, kVersion };

// The request the command line makes: one only when its only argument is
// exactly one of the texts; anything else ("-h", "help", "--helpme", a
// second argument) is no request, and argument 1 names the job as always.
InfoRequest InfoRequestOf(const Text& argument1, int argument_count,
                          bool dos_options);

enum class Program { kJob, kPreview };

// The program's own name, as its answers and notices give it.
const char* ProgramName(Program program);

// The text answering the request, each line ending in `line_end`.
Text InfoText(Program program, InfoRequest request, const Text& line_end);

// Writes the answer to standard output and returns true when the command
// line makes a request; touches nothing else either way.
bool AnswerInfoRequest(Host& host, Program program);

}  // namespace fsw
