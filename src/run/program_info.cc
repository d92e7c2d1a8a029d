// The usage and version texts and the test of the command line that asks
// for them.
#include "run/program_info.h"

#include <cstddef>

#include "base/shown_text.h"

#ifndef FOLDERSWEEP_VERSION
#error "the build defines FOLDERSWEEP_VERSION (the project's version)"
#endif

namespace fsw {

namespace {

// The job's usage text, written with bare '\n' line ends. InfoText passes it through WithLineEnds
// so that each line ends as the profile's console lines do.
constexpr char kJobUsage[] =
    "Usage: foldersweep [--check | --dry-run] [--] [JOB]\n"
    "       foldersweep --help | -h | --version\n"
    "\n"
    "Deletes the plain files directly inside one folder that were last\n"
    "written at or before local midnight a number of days ago, sparing\n"
    "subfolders, read-only, hidden and system files and every file a mask\n"
    "keeps, and records each deletion in a log. It asks nothing and shows\n"
    "nothing: a scheduler starts it, once per job.\n"
    "\n"
    "JOB is the job's name, or the path of a file named after the job\n"
    "(night.ini, for instance), whose last extension is dropped, and all\n"
    "up to its last backslash or colon. A folder written with '/' stays\n"
    "in the name: jobs/night.ini reads jobs/night.ini and writes\n"
    "jobs/night.log, yet a relative FolderName in it still starts from the\n"
    "current directory, not from jobs/.\n"
    "Without it, the program's own name is the job's name. An argument\n"
    "that begins with '-' is an option, never a job name; after -- every\n"
    "argument is a job name (foldersweep -- -odd). On Windows /check,\n"
    "/dry-run, /strict, /record=FOLDER, /help, /? and /version (in either\n"
    "case) are the options too, and any other argument that begins with '/'\n"
    "is refused as one.\n"
    "\n"
    "  --check    reads JOB.ini as a run does and prints the settings in\n"
    "             effect and what looks wrong; deletes nothing, writes no\n"
    "             log; exit 0 when all is well, 1 with a notice, 2 when the\n"
    "             settings cannot be read.\n"
    "  --dry-run  shows what a run would delete, as foldersweep-preview.\n"
    "  --strict   first finds what --check finds: with any of it the run\n"
    "             deletes nothing and exits 1; a failed deletion makes the\n"
    "             run exit 1 after its sweep. The shipped schedules use it.\n"
    "  --record=FOLDER\n"
    "             after the run, puts its figures for a monitor (the node\n"
    "             exporter's textfile format) in FOLDER/foldersweep_JOB.prom;\n"
    "             FOLDER must be root's or the job user's, closed to others.\n"
    "\n"
    "Reads    JOB.ini in the current directory: [Folder] FolderName and\n"
    "         OffFile (masks of files to keep), [Period] PreservePeriod\n"
    "         (days to keep, default 7).\n"
    "Writes   JOB.log in the current directory, anew on every run.\n"
    "Deletes  the expired plain files of FolderName, nothing else.\n"
    "Tells    on standard error what does not mean what it seems to say in\n"
    "         JOB.ini, a folder not found, each deletion that failed, and\n"
    "         the cause of a failure.\n"
    "\n"
    "Exit codes: 0 after a complete run and after an early exit (no\n"
    "JOB.ini, an empty FolderName, a folder it cannot enter), each noted in\n"
    "the log; 1 after a failure, reported on standard output, and after a\n"
    "strict run that found something wrong; 2 for an unknown option.\n"
    "\n"
    "foldersweep-preview JOB shows what a run would delete.\n"
    "Manual: man foldersweep (doc/behaviour.md in the Windows package).\n";

// The preview's usage text, held and converted the same way as kJobUsage.
constexpr char kPreviewUsage[] =
    "Usage: foldersweep-preview [--what-if | --check] [--] [JOB]\n"
    "       foldersweep-preview --help | -h | --version\n"
    "\n"
    "Shows what a run of foldersweep job JOB would delete, deleting\n"
    "nothing: the lines the job's log would hold, on standard output, then\n"
    "a summary of what would be deleted and what kept, and why. With\n"
    "--what-if it adds a table of what each of several PreservePeriod\n"
    "values would delete today. --check is foldersweep --check.\n"
    "\n"
    "JOB is named as for foldersweep; without it, the program's own name\n"
    "without \"-preview\" is the job's name. An argument that begins with\n"
    "'-' is an option, never a job name; after -- every argument is one.\n"
    "On Windows the options also take the form /what-if, /check and so on.\n"
    "\n"
    "Reads    JOB.ini in the current directory and lists its folder.\n"
    "Writes   nothing but standard output and standard error: no log, no\n"
    "         deletion.\n"
    "\n"
    "Exit codes: 0 as a run of the job would end with 0; 1 after a\n"
    "failure, reported on standard output; 2 for an unknown option.\n"
    "\n"
    "Manual: man foldersweep-preview (doc/behaviour.md in the Windows "
    "package).\n";

// Copies the NUL-terminated text byte by byte, putting `line_end` in place of each '\n': "a\nb"
// with "\r\n" becomes "a\r\nb". Every other byte is kept as it is.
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

namespace {

// A Windows option ("/check", "/DRY-RUN") as its long form ("--check");
// other text unchanged. The slash forms take letters in either case, as
// the host's own programs do.
Text LongFormOf(const Text& a, bool dos_options) {
  // A long form is sought only with DOS options, and only for a text of at least two characters
  // that begins with '/'. A lone "/" comes back unchanged, and so does "/?", which ParseArguments
  // tests for itself.
  if (!dos_options || a.size() < 2 || a[0] != '/' || a == "/?") return a;
  // Only ASCII letters are lowered, so "/DRY-RUN" becomes "dry-run".
  Text lower = a.substr(1);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Only an exact match gains the "--" prefix. "/checks" matches none, so it comes back as given
  // and ParseArguments refuses it as an unknown '/' option.
  for (const char* known :
       {"check", "dry-run", "help", "version", "what-if", "strict"})
    if (lower == known) return "--" + lower;
  // The record's folder keeps its own letter case.
  if (lower.rfind("record=", 0) == 0) return "--record=" + a.substr(8);
  return a;
}

}  // namespace

// Example: with `dos_options`, ["/Check", "night"] gives mode kCheck, job "night" and job_index 2.
// ["--", "-odd"] gives mode kRun, job "-odd" and job_index 2.
Invocation ParseArguments(const std::vector<Text>& arguments, Program program,
                          bool dos_options) {
  Invocation out;
  // Options are gathered in flags first, and the mode is chosen only once every argument has been
  // read, so their order on the line does not change it.
  bool help = false, version = false, check = false, dry_run = false;
  bool options_ended = false, job_found = false;
  // Counted from 1, so that job_index is the argument's place and 0 is left to mean no job.
  int index = 0;
  for (const Text& given : arguments) {
    ++index;
    // After "--" an argument is taken as written, so "/check" there names a job rather than
    // becoming "--check".
    const Text a = options_ended ? given : LongFormOf(given, dos_options);
    // Every option test requires that "--" has not been seen yet, so a second "--" is a plain
    // argument.
    if (!options_ended && a == "--") {
      options_ended = true;
    } else if (!options_ended &&
               (a == "--help" || a == "-h" || (dos_options && a == "/?"))) {
      help = true;
    } else if (!options_ended && a == "--version") {
      version = true;
    } else if (!options_ended && a == "--check") {
      check = true;
    } else if (!options_ended && a == "--dry-run") {
      dry_run = true;
    } else if (!options_ended && program == Program::kPreview &&
               a == "--what-if") {
      // --what-if is known only to the preview; for the job it falls through to the unknown-option
      // test.
      out.what_if = true;
    } else if (!options_ended && program == Program::kJob && a == "--strict") {
      // Likewise --strict and --record= are known only to the job, and the preview refuses them as
      // unknown options.
      out.strict = true;
    } else if (!options_ended && program == Program::kJob &&
               a.rfind("--record=", 0) == 0) {
      // The folder is all that follows the nine characters of "--record=". When the option is
      // given again, the last folder stands.
      out.record_folder = a.substr(9);
      // Only the first refusal is kept, so the line shown names the first thing found wrong.
      if (out.record_folder.empty() && out.refused.empty())
        out.refused = "--record= names no folder";
    } else if (!options_ended && !a.empty() &&
               (a[0] == '-' || (dos_options && a[0] == '/'))) {
      // On Windows a '/' argument is an option too; one that names none is
      // refused rather than taken for a job or left aside.
      if (out.refused.empty()) out.refused = "unknown option " + a;
    } else if (!job_found) {
      // The first plain argument is the job. An empty argument also lands here, since it cannot be
      // an option, and leaves job empty with job_index set.
      out.job = a;
      out.job_index = index;
      job_found = true;
    }
  }
  // The preview deletes nothing anyway: --dry-run asks what it always does.
  if (program == Program::kPreview) dry_run = false;
  // Combinations are judged only while nothing is refused yet. With both --dry-run and --what-if
  // beside --check, the --dry-run pairing is named.
  if (out.refused.empty() && check && (dry_run || out.what_if))
    out.refused = dry_run ? "--check and --dry-run together"
                          : "--check and --what-if together";
  // A dry run and a check write nothing, a record no more than the rest.
  if (out.refused.empty() && dry_run && out.strict)
    out.refused = "--dry-run and --strict together";
  if (out.refused.empty() && (dry_run || check) && !out.record_folder.empty())
    out.refused = dry_run ? "--dry-run and --record together"
                          : "--check and --record together";
  // A refusal outranks every other mode, help included, so "--help --bogus" ends as kRefused.
  // After that, help wins over version, version over check and check over dry run; with none of
  // them the mode stays kRun.
  if (!out.refused.empty())
    out.mode = Mode::kRefused;
  else if (help)
    out.mode = Mode::kHelp;
  else if (version)
    out.mode = Mode::kVersion;
  else if (check)
    out.mode = Mode::kCheck;
  else if (dry_run)
    out.mode = Mode::kDryRun;
  return out;
}

const char* ProgramName(Program program) {
  // Any value other than kJob gets the preview's name.
  return program == Program::kJob ? "foldersweep" : "foldersweep-preview";
}

Text InfoText(Program program, InfoRequest request, const Text& line_end) {
  const char* name = ProgramName(program);
  switch (request) {
    case InfoRequest::kVersion:
      // One line: the program's name, a blank, then the version the build defines.
      return Text(name) + " " + FOLDERSWEEP_VERSION + line_end;
    case InfoRequest::kHelp:
      return WithLineEnds(program == Program::kJob ? kJobUsage : kPreviewUsage,
                          line_end);
  }
  // Reached only by a request outside the two named ones, which then gets an empty text.
  return Text();
}

// Example: refusing "unknown option -x" for the job gives "foldersweep: unknown option -x", then
// "Usage: foldersweep [--check | --dry-run] [--] [JOB]; foldersweep --help for more", each
// followed by `line_end`.
Text RefusalText(Program program, const Text& refused, const Text& line_end) {
  const Text name = ProgramName(program);
  return name + ": " + refused + line_end + "Usage: " + name +
         (program == Program::kJob ? " [--check | --dry-run]"
                                   : " [--what-if | --check]") +
         " [--] [JOB]; " + name + " --help for more" + line_end;
}

Invocation Invoke(Host& host, const HostProfile& profile, Program program) {
  const Text& line_end = profile.line_end;
  // Options are read the DOS way wherever the profile's slash_asks_help is set.
  const Invocation invocation = ParseArguments(
      host.command_line.Arguments(), program, profile.slash_asks_help);
  // Check, dry run and run write nothing here. The caller acts on the returned mode for its exit
  // code, help and version included.
  switch (invocation.mode) {
    case Mode::kHelp:
      host.console.WriteStdout(InfoText(program, InfoRequest::kHelp, line_end));
      break;
    case Mode::kVersion:
      host.console.WriteStdout(
          InfoText(program, InfoRequest::kVersion, line_end));
      break;
    case Mode::kRefused:
      // The refused argument is the caller's text, shown as any other.
      host.console.WriteStderr(RefusalText(
          program, ShownText(invocation.refused, profile.shown), line_end));
      break;
    default:
      break;
  }
  return invocation;
}

}  // namespace fsw
