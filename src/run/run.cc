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
#include "run/check.h"
#include "run/job_name.h"
#include "run/program_info.h"
#include "run/run_context.h"
#include "run/run_record.h"
#include "settings/settings.h"
#include "settings/settings_notices.h"
#include "sweep/age_sweep.h"
#include "sweep/cap_sweep.h"
#include "sweep/keep_names.h"

namespace fsw {

namespace {

// The code address of the caller, as the place of a failure that the
// runtime raised rather than the job (exhausted memory).
__attribute__((noinline)) const void* CallerSite() {
  return __builtin_return_address(0);
}

// The job's name, the host told which piece of its command line it is.
Text NameTheJob(CommandLine& command_line, const CodePage& cp) {
  JobNameSource source;
  Text name = DeriveJobName(command_line.Argument1(),
                            command_line.ExecutablePath(), cp, &source);
  command_line.NameJobFrom(source.argument, source.span.begin, source.span.end);
  return name;
}

}  // namespace

RunContext StartRun(Host& host, const HostProfile& profile,
                    SweepObserver* observer, Program program, bool checking,
                    const RunOptions& options) {
  RunContext run{.host = host,
                 .observer = observer,
                 .program = program,
                 .profile = profile,
                 .checking = checking,
                 .options = options};
  // Where the run started, as it will have entered its folder when the
  // record is written.
  if (!options.record_folder.empty())
    run.options.record_folder = host.fs.ResolvedPath(options.record_folder);
  run.job_name = NameTheJob(host.command_line, profile.code_page);
  return run;
}

const Text& LineEnd(const RunContext& run) { return run.profile.line_end; }

// One whole line (its end included) for the administrator: standard error
// and the host's event log, or --check's list.
void Emit(RunContext& run, const Text& line, EventLevel level) {
  ++run.notices;
  if (run.checking) {
    run.check_notices.push_back(line);
    return;
  }
  if (run.profile.stderr_levels)
    run.host.console.WriteStderr((level == EventLevel::kError ? "<3>" : "<4>") +
                                 line);
  else
    run.host.console.WriteStderr(line);
  const std::size_t end = line.find_last_not_of("\r\n");
  run.host.console.WriteEvent(level,
                              line.substr(0, end == Text::npos ? 0 : end + 1));
}

// "foldersweep: night: <what>", the names in it shown by the file system
// text rule.
Text NoticeLine(const RunContext& run, const Text& what) {
  const ShownTextRule rule = run.profile.shown;
  return Text(ProgramName(run.program)) + ": " + ShownText(run.job_name, rule) +
         ": " + ShownText(what, rule) + LineEnd(run);
}

void Tell(RunContext& run, const Text& what, EventLevel level) {
  Emit(run, NoticeLine(run, what), level);
}

// --check and a strict run say more of what they find than a plain run,
// whose words stay as they are.
bool Looking(const RunContext& run) {
  return run.checking || run.options.strict;
}

SettingsOutcome ReadJobSettings(RunContext& run, ReadSettings* out) {
  Host& host = run.host;
  const Text settings_name = run.job_name + ".ini";
  if (!host.fs.FileExists(settings_name)) {
    std::unique_ptr<DirListing> listing;
    if (Looking(run) &&
        host.fs.OpenListing(settings_name, false, &listing).Done()) {
      Tell(run, "settings file " + host.fs.ResolvedPath(settings_name) +
                    " is a folder, not a file: nothing swept");
      return SettingsOutcome::kMissing;
    }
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
    Tell(run,
         "no FolderName in [Folder] of " + settings_name + ": nothing swept");
    return SettingsOutcome::kEmptyFolder;
  }
  out->off_file = ReadText(settings, "Folder", "OffFile", "");
  out->masks = OffFileMasks(out->off_file, run.profile.code_page);
  out->period = ReadText(settings, "Period", "PreservePeriod", "");
  out->negated_days = NegatedDayCount(
      ReadInteger(settings, "Period", "PreservePeriod", kDefaultPreserveDays));
  out->caps = ReadCapKeys(settings);
  return SettingsOutcome::kRead;
}  // the loaded settings are dropped before the folder is entered

// Step 9; a refusal or an error is told beside the log's line, where cron
// mails it and the journal keeps it, and so is a folder simply not there.
bool EnterFolder(RunContext& run, const Text& folder) {
  const HostStatus entered = run.host.fs.ChangeDirectory(folder);
  if (entered.Done()) return true;
  if (entered.Failed()) {
    Emit(run,
         NotEnteredNotice(ProgramName(run.program), run.job_name, folder,
                          entered.why, LineEnd(run), run.profile.shown),
         EventLevel::kWarning);
  } else if (Looking(run) && run.host.fs.FileExists(folder)) {
    Tell(run, "FolderName " + folder + " (" + run.host.fs.ResolvedPath(folder) +
                  ") names a plain file, not a folder: nothing swept");
  } else {
    const Text resolved = run.host.fs.ResolvedPath(folder);
    Tell(run, "folder " + folder +
                  (resolved != folder ? " (" + resolved + ")" : Text()) +
                  " not found: nothing swept");
  }
  return false;
}

// What --check and a strict run find beyond the notices of the file and the
// folder's entry, before the folder is entered: a folder on the way that
// others may swap entries of, and a relative folder that starts from
// another folder than the settings file's.
void CheckBeforeEntry(RunContext& run, const ReadSettings& s) {
  const Text open_step = run.host.fs.OpenStepTo(s.folder);
  if (!open_step.empty())
    Tell(run, "the way to " + s.folder + " passes through " + open_step +
                  ", which others may write and which is not sticky: its "
                  "entries can be "
                  "renamed into the path");
  const Text& ends = run.profile.mask_folder_ends;
  const std::size_t slash = run.job_name.find_last_of(ends);
  if (slash == Text::npos || !RelativeFolder(s.folder, ends)) return;
  Tell(run, "FolderName " + s.folder +
                " is resolved against the starting folder " +
                run.host.fs.ResolvedPath(Text()) + ", not against " +
                run.job_name.substr(0, slash + 1));
}

// The same, once the folder is entered: two masks split at a blank that
// together name a file of it.
void CheckAfterEntry(RunContext& run, const ReadSettings& s) {
  for (std::size_t i = 0; i + 1 < s.masks.size(); ++i) {
    const Text joined = s.masks[i] + " " + s.masks[i + 1];
    if (s.off_file.find(joined) == Text::npos ||
        !run.host.fs.FileExists(joined))
      continue;
    Tell(run, "OffFile masks " + s.masks[i] + " and " + s.masks[i + 1] +
                  " are two masks, and " + joined +
                  " is a file of the folder: did you mean \"" + joined + "\"?");
  }
}

// The caps a run applies, each refusal told. Where others may add files to
// the folder, a cap would let any of them push out everyone else's files
// by writing enough of their own, and a free-space floor would let anyone
// who fills the file system do the same: there only the age rule and
// KeepNewest apply. So too when the host cannot say whether others may.
Caps CapsToApply(RunContext& run, const ReadSettings& s, FolderRoom* room) {
  Caps caps;
  caps.keep_newest = s.caps.keep_newest.value_or(0);
  caps.min_age = s.caps.min_age.value_or(0);
  caps.max_bytes = s.caps.max_size;
  caps.max_files = s.caps.max_files;
  caps.keep_free_bytes = s.caps.keep_free;
  caps.keep_free_files = s.caps.keep_free_files;
  if (!caps.Limits()) return caps;
  const HostStatus measured = run.host.fs.MeasureFolder(room);
  if (!measured.Done() || room->others_write) {
    Tell(run, "folder " + s.folder +
                  (measured.Done() ? Text(" may be written by others")
                                   : " cannot be measured: " + measured.why) +
                  ": MaxSize, MaxFiles, KeepFree and KeepFreeFiles are not "
                  "applied there, "
                  "only the age rule and KeepNewest");
    caps.max_bytes = caps.max_files = caps.keep_free_bytes =
        caps.keep_free_files = std::nullopt;
    return caps;
  }
  if (caps.keep_free_files && !room->files_counted) {
    Tell(run,
         "the file system of folder " + s.folder +
             " keeps no count of free entries: KeepFreeFiles is not applied");
    caps.keep_free_files = std::nullopt;
  }
  return caps;
}

namespace {

// Steps from the log's creation to the sweep's count line. Returns normally
// on completion and on every early exit; a failure leaves by exception.
void RunSteps(RunContext& run) {
  Host& host = run.host;
  run.log.Shown = run.profile.shown;
  run.log.Texts = &run.profile.messages;
  run.log.ShowControls = run.options.log_lines_shown;
  OpenLog(run.log, host.log, run.job_name + ".log");
  WriteLogLine(run.log,
               StartLine(run.job_name,
                         MakeStampText(host.clock, run.profile.conventions)));

  ReadSettings settings;
  switch (ReadJobSettings(run, &settings)) {
    case SettingsOutcome::kMissing:
      WriteLogLine(run.log, SettingsMissingLine(run.job_name));
      return;
    case SettingsOutcome::kEmptyFolder:
      WriteLogLine(run.log, EmptyFolderLine());
      return;
    case SettingsOutcome::kRead:
      break;
  }

  if (run.options.strict) CheckBeforeEntry(run, settings);
  if (!EnterFolder(run, settings.folder)) {
    WriteLogLine(run.log, FolderMissingLine(settings.folder));
    return;
  }
  // The caps are judged on the folder entered, before a strict run decides
  // whether it may sweep: a cap it cannot apply stops it as a misreading.
  FolderRoom room;
  const Caps caps =
      settings.caps.written ? CapsToApply(run, settings, &room) : Caps();
  if (run.options.strict) {
    CheckAfterEntry(run, settings);
    if (run.notices > 0) {
      WriteLogLine(run.log, StrictStopLine(run.notices));
      return;
    }
  }

  const KeepTest keep = BuildKeepTest(host.fs, settings.masks, run.profile);
  settings.masks.clear();
  const LocalDateTime today = host.clock.Now();
  const Cutoff cutoff = WorkOutCutoff(today, settings.negated_days);
  if (run.observer != nullptr)
    run.observer->Began(today, settings.negated_days, keep);
  if (!caps.Any()) {
    Sweep(host.fs, run.log, cutoff, keep, run.profile, run.observer,
          &run.failed, &run.totals);
    return;
  }
  CappedSweep(host.fs, run.log, cutoff, keep, caps, room, today, run.profile,
              run.observer, &run.failed, &run.totals);
  if (run.totals.caps_met) return;
  const Tally& need = run.totals.cap_need;
  const Tally& took = run.totals.by_cap;
  if (need.files == 0 && need.bytes == 0) {
    // Not met with nothing to take: the first listing broke off.
    Tell(run, "a listing of the folder broke off: the caps were not applied" +
                  Text(caps.keep_newest > 0
                           ? ", nor the age rule, which spares the newest"
                           : ""));
    return;
  }
  Tell(run, "the caps are not met: " + std::to_string(need.files) +
                " files and " + std::to_string(need.bytes) +
                " bytes were to go, " + std::to_string(took.files) +
                " files and " + std::to_string(took.bytes) +
                " bytes went; what is left is protected, kept as the newest, "
                "younger than "
                "MinAge or could not be deleted");
}

// Each failed deletion with its reason, then how many more there were.
void TellFailedDeletions(RunContext& run) {
  const FailedDeletions& failed = run.failed;
  for (const FailedDeletions::Failed& f : failed.shown)
    Tell(run, "cannot delete " + f.name + ": " + f.why);
  if (failed.count > failed.shown.size())
    Tell(run, "and " + std::to_string(failed.count - failed.shown.size()) +
                  " more deletions failed");
}

// The end line and the close; runs exactly once per run that got past the
// job name.
void ClosingStep(RunContext& run) {
  WriteLogLine(run.log,
               EndLine(run.job_name,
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
      host.image.PlaceOf(failure.site), ShownText(failure.message, rule),
      texts));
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
  InvokedCommandLine(CommandLine& inner, Text job, int job_index)
      : inner_(inner), job_(std::move(job)), job_index_(job_index) {}
  Text Argument1() override { return job_; }
  std::vector<Text> Arguments() override {
    return job_.empty() ? std::vector<Text>{} : std::vector<Text>{job_};
  }
  Text ExecutablePath() override { return inner_.ExecutablePath(); }
  void NameJobFrom(int argument, std::size_t begin, std::size_t end) override {
    inner_.NameJobFrom(argument == 1 ? job_index_ : 0, begin, end);
  }

 private:
  CommandLine& inner_;
  Text job_;
  int job_index_;
};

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

int ReportOutOfMemory(Host& host, const HostProfile& profile) {
  return Report(host, OutOfMemory(CallerSite(), profile.messages),
                ShownTextRule{}, profile.messages);
}

int RunJob(Host& host, const HostProfile& profile, SweepObserver* observer,
           Program program) {
  return RunJob(host, profile, observer, program, RunOptions());
}

namespace {

// The record of the run that ended with `code`, put in its folder; a record
// that cannot be written is told and changes nothing else of the run.
void WriteRecord(RunContext& run, std::int64_t began_ms, int code) {
  try {
    RunRecord record;
    record.job = run.job_name;
    record.ended_ms = run.host.clock.UnixMilliseconds();
    record.duration_ms =
        record.ended_ms > began_ms ? record.ended_ms - began_ms : 0;
    record.exit_status = code;
    record.deleted_files = run.totals.by_age.files + run.totals.by_cap.files;
    record.deleted_bytes = run.totals.by_age.bytes + run.totals.by_cap.bytes;
    record.capped_files = run.totals.by_cap.files;
    record.capped_bytes = run.totals.by_cap.bytes;
    record.failed_deletions = run.failed.count;
    record.notices = static_cast<std::uint64_t>(run.notices);
    const Text& folder = run.options.record_folder;
    const HostStatus written = run.host.fs.ReplaceFileIn(
        folder, RunRecordFileName(run.job_name), RunRecordText(record));
    if (written.Done()) return;
    Tell(run, "run record not written in " + folder + ": " +
                  (written.NotThere() ? Text("no such folder") : written.why));
  } catch (std::bad_alloc&) {
  }
}

}  // namespace

int RunJob(Host& host, const HostProfile& profile, SweepObserver* observer,
           Program program, const RunOptions& options) {
  const std::int64_t began_ms =
      options.record_folder.empty() ? 0 : host.clock.UnixMilliseconds();
  std::optional<RunContext> run;
  try {
    run.emplace(StartRun(host, profile, observer, program, /*checking=*/false,
                         options));
  } catch (std::bad_alloc&) {
    return ReportOutOfMemory(host, profile);
  }

  // A failure in the closing step takes the place of the one under way.
  std::optional<Reported> failure;
  std::vector<Text> details;
  Guarded(RunSteps, *run, failure, details);
  Guarded(TellFailedDeletions, *run, failure, details);
  Guarded(ClosingStep, *run, failure, details);
  int code = 0;
  if (failure) {
    code = Report(host, *failure, profile.shown, profile.messages);
    TellDetails(*run, details);
  } else if (options.strict && (run->notices > 0 || run->failed.count > 0)) {
    // Whatever it told: what stopped it before its sweep, a deletion
    // that failed, or a folder it could not enter.
    code = 1;
  }
  if (!run->options.record_folder.empty()) WriteRecord(*run, began_ms, code);
  return code;
}

template <typename Run>
static int RunInvoked(Host& host, const HostProfile& profile,
                      const Invocation& invocation, Run run) {
  std::optional<InvokedCommandLine> command_line;
  try {
    command_line.emplace(host.command_line, invocation.job,
                         invocation.job_index);
  } catch (std::bad_alloc&) {
    return ReportOutOfMemory(host, profile);
  }
  Host invoked = WithCommandLine(host, *command_line);
  return run(invoked);
}

int RunProgram(Host& host, const HostProfile& profile,
               int (&dry_run)(Host&, const HostProfile&)) {
  Invocation invocation;
  try {
    invocation = Invoke(host, profile, Program::kJob);
  } catch (std::bad_alloc&) {
    return ReportOutOfMemory(host, profile);
  }
  switch (invocation.mode) {
    case Mode::kHelp:
    case Mode::kVersion:
      return 0;
    case Mode::kRefused:
      return 2;
    case Mode::kCheck:
      return RunInvoked(host, profile, invocation, [&](Host& h) {
        return CheckJob(h, profile, Program::kJob);
      });
    case Mode::kDryRun:
      // The preview reads the same command line and takes --dry-run for
      // what it always does.
      return dry_run(host, profile);
    case Mode::kRun:
      break;
  }
  RunOptions options;
  options.strict = invocation.strict;
  options.record_folder = invocation.record_folder;
  return RunInvoked(host, profile, invocation, [&](Host& h) {
    return RunJob(h, profile, nullptr, Program::kJob, options);
  });
}

}  // namespace fsw
