// The run sequence: one pass from the job name to the exit code, with its
// three early exits, the closing step on every way out and the report.
#include "run/run.h"

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/calendar.h"
#include "base/shown_text.h"
#include "log/run_log.h"
#include "run/job_name.h"
#include "run/program_info.h"
#include "settings/settings.h"
#include "sweep/age_sweep.h"
#include "sweep/keep_names.h"

namespace fsw {

namespace {

// The code address of the caller, as the place of a failure that the
// runtime raised rather than the job (exhausted memory).
__attribute__((noinline)) const void* CallerSite() {
  return __builtin_return_address(0);
}

struct RunContext {
  Host& host;
  SweepObserver* observer;
  Program program;
  const HostProfile& profile;
  Text job_name;
  RunLog log;
  // --check: notices are kept for standard output, nothing goes to the
  // event log, and the run stops before anything is deleted or logged.
  bool checking = false;
  std::vector<Text> check_notices;
  int notices = 0;
  FailedDeletions failed;
};

const Text& LineEnd(const RunContext& run) { return run.profile.line_end; }

// One whole line (its end included) for the administrator: standard error
// and the host's event log, or --check's list.
void Emit(RunContext& run, const Text& line, EventLevel level) {
  ++run.notices;
  if (run.checking) {
    run.check_notices.push_back(line);
    return;
  }
  run.host.console.WriteStderr(line);
  const std::size_t end = line.find_last_not_of("\r\n");
  run.host.console.WriteEvent(level, line.substr(0, end == Text::npos ? 0 : end + 1));
}

// "foldersweep: night: <what>", the names in it shown by the file system
// text rule.
Text NoticeLine(const RunContext& run, const Text& what) {
  const ShownTextRule rule = run.profile.shown;
  return Text(ProgramName(run.program)) + ": " + ShownText(run.job_name, rule) + ": " +
         ShownText(what, rule) + LineEnd(run);
}

void Tell(RunContext& run, const Text& what, EventLevel level = EventLevel::kWarning) {
  Emit(run, NoticeLine(run, what), level);
}

// The settings a run takes from the file; the folder empty ends it early.
struct ReadSettings {
  Text folder;
  Text off_file;
  Text period;  // as written
  std::vector<Text> masks;
  std::int32_t negated_days = 0;
};

// Steps 5 to 8: the existence test, the load and the reads, each notice of
// the file told. An early exit here leaves its log line to the caller, as
// --check writes none.
enum class SettingsOutcome { kRead, kMissing, kEmptyFolder };

SettingsOutcome ReadJobSettings(RunContext& run, ReadSettings* out) {
  Host& host = run.host;
  const Text settings_name = run.job_name + ".ini";
  if (!host.fs.FileExists(settings_name)) {
    Tell(run, "settings file " + host.fs.ResolvedPath(settings_name) +
                  " not found: nothing swept");
    return SettingsOutcome::kMissing;
  }
  const LoadedSettings settings =
      LoadSettings(host.fs, settings_name, run.profile.messages);
  for (const SettingsNotice& n : FindSettingsNotices(settings, settings_name))
    Tell(run, n.text);
  out->folder = ReadText(settings, "Folder", "FolderName", "");
  if (out->folder.empty()) {
    Tell(run, "no FolderName in [Folder] of " + settings_name + ": nothing swept");
    return SettingsOutcome::kEmptyFolder;
  }
  out->off_file = ReadText(settings, "Folder", "OffFile", "");
  out->masks = OffFileMasks(out->off_file, run.profile.code_page);
  out->period = ReadText(settings, "Period", "PreservePeriod", "");
  out->negated_days =
      NegatedDayCount(ReadInteger(settings, "Period", "PreservePeriod", 7));
  return SettingsOutcome::kRead;
}  // the loaded settings are dropped before the folder is entered

// Step 9; a refusal or an error is told beside the log's line, where cron
// mails it and the journal keeps it, and so is a folder simply not there.
bool EnterFolder(RunContext& run, const Text& folder) {
  const HostStatus entered = run.host.fs.ChangeDirectory(folder);
  if (entered.Done()) return true;
  if (entered.Failed()) {
    Emit(run, NotEnteredNotice(ProgramName(run.program), run.job_name, folder, entered.why,
                               LineEnd(run), run.profile.shown),
         EventLevel::kWarning);
  } else {
    const Text resolved = run.host.fs.ResolvedPath(folder);
    Tell(run, "folder " + folder + (resolved != folder ? " (" + resolved + ")" : Text()) +
                  " not found: nothing swept");
  }
  return false;
}

// Steps from the log's creation to the sweep's count line. Returns normally
// on completion and on every early exit; a failure leaves by exception.
void RunSteps(RunContext& run) {
  Host& host = run.host;
  run.log.Shown = run.profile.shown;
  run.log.Texts = &run.profile.messages;
  OpenLog(run.log, host.log, run.job_name + ".log");
  WriteLogLine(run.log, StartLine(run.job_name,
                                  MakeStampText(host.clock, run.profile.conventions)));

  ReadSettings settings;
  switch (ReadJobSettings(run, &settings)) {
    case SettingsOutcome::kMissing:
      WriteLogLine(run.log, SettingsMissingLine(run.job_name));
      return;
    case SettingsOutcome::kEmptyFolder:
      WriteLogLine(run.log, EmptyFolderLine());
      return;
    case SettingsOutcome::kRead: break;
  }

  if (!EnterFolder(run, settings.folder)) {
    WriteLogLine(run.log, FolderMissingLine(settings.folder));
    return;
  }

  const KeepTest keep = BuildKeepTest(host.fs, settings.masks, run.profile);
  settings.masks.clear();
  const LocalDateTime today = host.clock.Now();
  const Cutoff cutoff = WorkOutCutoff(today, settings.negated_days);
  if (run.observer != nullptr) run.observer->Began(today, settings.negated_days, keep);
  Sweep(host.fs, run.log, cutoff, keep, run.profile, run.observer, &run.failed);
}

// Each failed deletion with its reason, then how many more there were.
void TellFailedDeletions(RunContext& run) {
  for (const FailedDeletions::Failed& f : run.failed.shown)
    Tell(run, "cannot delete " + f.name + ": " + f.why);
  if (run.failed.count > run.failed.shown.size())
    Tell(run, "and " + std::to_string(run.failed.count - run.failed.shown.size()) +
                  " more deletions failed");
}

// The end line and the close; runs exactly once per run that got past the
// job name.
void ClosingStep(RunContext& run) {
  WriteLogLine(run.log, EndLine(run.job_name,
                                MakeStampText(run.host.clock, run.profile.conventions)));
  CloseLog(run.log);
}

struct Reported {
  FailureKind kind;
  Text message;
  const void* site;
};

Reported FromJobFailure(JobFailure& failure) {
  return Reported{failure.kind, std::move(failure.message), failure.site};
}

Reported OutOfMemory(const void* site, const MessageTexts& texts) {
  return Reported{FailureKind::kOutOfMemory, texts.out_of_memory, site};
}

// What failed, in the order it failed; each said once.
void NoteDetail(std::vector<Text>& details, Text detail) {
  if (detail.empty()) return;
  for (const Text& d : details)
    if (d == detail) return;
  details.push_back(std::move(detail));
}

// Runs one stage; a failure it raises becomes the one to report.
void Guarded(void (*stage)(RunContext&), RunContext& run,
             std::optional<Reported>& failure, std::vector<Text>& details) {
  try {
    stage(run);
  } catch (JobFailure& f) {
    NoteDetail(details, std::move(f.detail));
    failure = FromJobFailure(f);
  } catch (std::bad_alloc&) {
    failure = OutOfMemory(CallerSite(), run.profile.messages);
    details.clear();  // nothing more could be said now
    details.push_back("out of memory");
  }
}

// The module's file name and the message (it may hold the settings' name)
// are the file system's text: shown, so that neither forges a line.
int Report(Host& host, const Reported& failure, ShownTextRule rule,
           const MessageTexts& texts) {
  host.console.WriteStdout(FailureReport(
      FailureKindName(failure.kind), ShownText(host.image.ModuleName(), rule),
      host.image.PlaceOf(failure.site), ShownText(failure.message, rule), texts));
  return 1;
}

// The lines beside the report: told after it, so the report stays what
// standard output holds; a line that cannot be made is left out.
void TellDetails(RunContext& run, const std::vector<Text>& details) {
  try {
    for (const Text& d : details) Tell(run, d, EventLevel::kError);
  } catch (std::bad_alloc&) {
  }
}

// The command line as the run sees it once the options are read: argument
// 1 is the job's argument and nothing follows it.
class InvokedCommandLine final : public CommandLine {
 public:
  InvokedCommandLine(CommandLine& inner, Text job)
      : inner_(inner), job_(std::move(job)) {}
  Text Argument1() override { return job_; }
  std::vector<Text> Arguments() override {
    return job_.empty() ? std::vector<Text>{} : std::vector<Text>{job_};
  }
  Text ExecutablePath() override { return inner_.ExecutablePath(); }

 private:
  CommandLine& inner_;
  Text job_;
};

Text TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// An ISO date at midnight, as --check shows the cutoff.
Text MidnightText(const Cutoff& cutoff) {
  const CivilDate d = DateOfEpochDay(cutoff.day);
  return std::to_string(d.year) + "-" + TwoDigits(d.month) + "-" + TwoDigits(d.day) +
         " 00:00:00";
}

// The settings in effect, one per line, each named as in the file.
Text CheckReport(RunContext& run, const ReadSettings& s, const Text& resolved,
                 bool entered) {
  Host& host = run.host;
  const ShownTextRule rule = run.profile.shown;
  const Text& end = LineEnd(run);
  const Text settings_name = run.job_name + ".ini";
  Text out = "job:            " + ShownText(run.job_name, rule) + end;
  out += "settings file:  " + ShownText(settings_name, rule) + end;
  out += "FolderName:     " + ShownText(s.folder, rule) + end;
  out += "folder:         " + ShownText(resolved, rule) +
         (entered ? Text() : Text(" (not entered)")) + end;
  const std::int64_t days = -static_cast<std::int64_t>(s.negated_days);
  const Cutoff cutoff = WorkOutCutoff(host.clock.Now(), s.negated_days);
  out += "PreservePeriod: " + std::to_string(days) + " days" +
         (s.period.empty() ? Text(" (the default)")
                           : " (written " + ShownText(s.period, rule) + ")") + end;
  out += "cutoff today:   files last written at or before " + MidnightText(cutoff) +
         " go" + end;
  out += "OffFile:        " + ShownText(s.off_file, rule) + end;
  for (const Text& mask : s.masks) {
    out += "  mask \"" + ShownText(mask, rule) + "\": ";
    if (!entered) {
      out += "not resolved" + end;
      continue;
    }
    // The mask alone, its folder listed even where it is the current one;
    // an empty mask has no group and lists nothing.
    KeepNames names;
    for (const MaskFolder& group : GroupMasksByFolder({mask}, run.profile))
      ResolveMaskFolder(host.fs, group, run.profile, &names);
    if (names.size() == 0) {
      out += "matches nothing now" + end;
      continue;
    }
    out += std::to_string(names.size()) + (names.size() == 1 ? " name:" : " names:");
    constexpr std::size_t kListed = 10;
    for (std::size_t i = 0; i < names.size() && i < kListed; ++i)
      out += (i == 0 ? " " : ", ") + ShownText(names.Name(i), rule);
    if (names.size() > kListed)
      out += ", and " + std::to_string(names.size() - kListed) + " more";
    out += end;
  }
  return out;
}

// --check: what a run would read and where it would sweep, and every
// notice; 0 with none, 1 with one, 2 when the settings cannot be read.
int CheckSteps(RunContext& run) {
  ReadSettings settings;
  const SettingsOutcome outcome = ReadJobSettings(run, &settings);
  Text out;
  if (outcome == SettingsOutcome::kRead) {
    const Text resolved = run.host.fs.ResolvedPath(settings.folder);
    const bool entered = EnterFolder(run, settings.folder);
    out = CheckReport(run, settings, resolved, entered);
  }
  for (const Text& n : run.check_notices) out += n;
  if (run.notices == 0) out += "no notice" + LineEnd(run);
  run.host.console.WriteStdout(out);
  if (outcome == SettingsOutcome::kMissing) return 2;
  return run.notices == 0 ? 0 : 1;
}

}  // namespace

Text FailureReport(const char* kind_name, const Text& module,
                   std::uint32_t place, const Text& message,
                   const MessageTexts& m) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(place));
  // The two line ends differ on purpose, and on every host alike: the kind
  // line ends with a bare LF inside the report's text, the message line with
  // CR LF as a console line. Scripts that compare the report byte for byte
  // rely on exactly these bytes, so neither follows the host's line end.
  Text report = Text(kind_name) + m.module_before + module + m.place_before +
                hex + m.place_after + "\n" + message;
  if (!message.empty() && message.back() != '.') report += '.';
  report += "\r\n";
  return report;
}

Text NotEnteredNotice(const char* program, const Text& job_name,
                      const Text& folder, const Text& why, const Text& line_end,
                      ShownTextRule rule) {
  Text notice = Text(program) + ": ";
  AppendShownText(notice, job_name, rule);
  notice += ": ";
  AppendShownText(notice, folder, rule);
  notice += " not entered: ";
  AppendShownText(notice, why, rule);
  return notice + line_end;
}

int RunJob(Host& host, const HostProfile& profile, SweepObserver* observer,
           Program program) {
  std::optional<RunContext> run;
  try {
    run.emplace(RunContext{host, observer, program, profile, Text(), RunLog(),
                           false, {}, 0, {}});
    run->job_name = DeriveJobName(host.command_line.Argument1(),
                                  host.command_line.ExecutablePath(),
                                  profile.code_page);
  } catch (std::bad_alloc&) {
    return Report(host, OutOfMemory(CallerSite(), profile.messages), ShownTextRule{},
                  profile.messages);
  }

  // A failure in the closing step takes the place of the one under way.
  std::optional<Reported> failure;
  std::vector<Text> details;
  Guarded(RunSteps, *run, failure, details);
  Guarded(TellFailedDeletions, *run, failure, details);
  Guarded(ClosingStep, *run, failure, details);
  if (!failure) return 0;
  const int code = Report(host, *failure, profile.shown, profile.messages);
  TellDetails(*run, details);
  return code;
}

int CheckJob(Host& host, const HostProfile& profile, Program program) {
  std::optional<RunContext> run;
  try {
    run.emplace(RunContext{host, nullptr, program, profile, Text(), RunLog(),
                           false, {}, 0, {}});
    run->checking = true;
    run->job_name = DeriveJobName(host.command_line.Argument1(),
                                  host.command_line.ExecutablePath(),
                                  profile.code_page);
    try {
      return CheckSteps(*run);
    } catch (JobFailure& f) {
      // The settings cannot be read: what was found so far, and why.
      Text out;
      for (const Text& n : run->check_notices) out += n;
      out += NoticeLine(*run, f.detail.empty() ? f.message : f.detail);
      host.console.WriteStdout(out);
      return 2;
    }
  } catch (std::bad_alloc&) {
    host.console.WriteStdout(Text(ProgramName(program)) + ": out of memory\n");
    return 2;
  }
}

static int RunInvoked(Host& host, const HostProfile& profile, Program program,
                      const Invocation& invocation,
                      int (*run)(Host&, const HostProfile&, Program)) {
  InvokedCommandLine command_line(host.command_line, invocation.job);
  Host invoked{command_line, host.regional, host.clock, host.console,
               host.fs,      host.log,      host.image};
  return run(invoked, profile, program);
}

int RunProgram(Host& host, const HostProfile& profile,
               int (&dry_run)(Host&, const HostProfile&)) {
  const Invocation invocation = Invoke(host, profile, Program::kJob);
  switch (invocation.mode) {
    case Mode::kHelp:
    case Mode::kVersion: return 0;
    case Mode::kRefused: return 2;
    case Mode::kCheck:
      return RunInvoked(host, profile, Program::kJob, invocation, CheckJob);
    case Mode::kDryRun:
      // The preview reads the same command line and takes --dry-run for
      // what it always does.
      return dry_run(host, profile);
    case Mode::kRun: break;
  }
  return RunInvoked(host, profile, Program::kJob, invocation,
                    [](Host& h, const HostProfile& hp, Program p) {
                      return RunJob(h, hp, nullptr, p);
                    });
}

}  // namespace fsw
