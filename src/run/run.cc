// The run sequence: one pass from the job name to the exit code, with its
// three early exits, the closing step on every way out and the report.
#include "run/run.h"

#include <cstdio>
#include <new>
#include <optional>
#include <utility>

#include "base/failure.h"
#include "base/messages.h"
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
  CodePage code_page;
  TimeConventions conventions;
  Text job_name;
  RunLog log;
};

// Steps from the log's creation to the sweep's count line. Returns normally
// on completion and on every early exit; a failure leaves by exception.
void RunSteps(RunContext& run) {
  Host& host = run.host;
  run.log.Shown = ShownTextRuleOf(run.code_page);
  OpenLog(run.log, host.log, run.job_name + ".log");
  WriteLogLine(run.log,
               StartLine(run.job_name, MakeStampText(host.clock, run.conventions)));

  const Text settings_name = run.job_name + ".ini";
  if (!host.fs.FileExists(settings_name)) {
    WriteLogLine(run.log, SettingsMissingLine(run.job_name));
    return;
  }

  Text folder;
  std::vector<Text> masks;
  std::int32_t negated_days = 0;
  {
    const LoadedSettings settings = LoadSettings(host.fs, settings_name);
    folder = ReadText(settings, "Folder", "FolderName", "");
    if (folder.empty()) {
      WriteLogLine(run.log, EmptyFolderLine());
      return;
    }
    masks = OffFileMasks(ReadText(settings, "Folder", "OffFile", ""),
                         run.code_page);
    negated_days =
        NegatedDayCount(ReadInteger(settings, "Period", "PreservePeriod", 7));
  }  // the loaded settings are dropped before the folder is entered

  Text why;
  if (!host.fs.ChangeDirectory(folder, &why)) {
    // The log keeps its one line; a refusal or an error is told beside it,
    // where cron mails it and the journal keeps it.
    if (!why.empty())
      host.console.WriteStderr(NotEnteredNotice(ProgramName(run.program), run.job_name,
                                                folder, why,
                                                run.code_page.windows_host ? "\r\n" : "\n",
                                                ShownTextRuleOf(run.code_page)));
    WriteLogLine(run.log, FolderMissingLine(folder));
    return;
  }

  const KeepTest keep = BuildKeepTest(host.fs, masks, run.code_page);
  masks.clear();
  const LocalDateTime today = host.clock.Now();
  const Cutoff cutoff = WorkOutCutoff(today, negated_days);
  if (run.observer != nullptr) run.observer->Began(today, negated_days, keep);
  Sweep(host.fs, run.log, cutoff, keep, ShownTextRuleOf(run.code_page), run.observer);
}

// The end line and the close; runs exactly once per run that got past the
// job name.
void ClosingStep(RunContext& run) {
  WriteLogLine(run.log, EndLine(run.job_name,
                                MakeStampText(run.host.clock, run.conventions)));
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

Reported OutOfMemory(const void* site) {
  return Reported{FailureKind::kOutOfMemory, Messages().out_of_memory, site};
}

// Runs one stage; a failure it raises becomes the one to report.
void Guarded(void (*stage)(RunContext&), RunContext& run,
             std::optional<Reported>& failure) {
  try {
    stage(run);
  } catch (JobFailure& f) {
    failure = FromJobFailure(f);
  } catch (std::bad_alloc&) {
    failure = OutOfMemory(CallerSite());
  }
}

// The module's file name and the message (it may hold the settings' name)
// are the file system's text: shown, so that neither forges a line.
int Report(Host& host, const Reported& failure, ShownTextRule rule) {
  host.console.WriteStdout(FailureReport(
      FailureKindName(failure.kind), ShownText(host.image.ModuleName(), rule),
      host.image.PlaceOf(failure.site), ShownText(failure.message, rule)));
  return 1;
}

}  // namespace

Text FailureReport(const char* kind_name, const Text& module,
                   std::uint32_t place, const Text& message) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(place));
  const MessageTexts& m = Messages();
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

int RunJob(Host& host, SweepObserver* observer) {
  return RunJob(host, observer, Program::kJob);
}

int RunJob(Host& host, SweepObserver* observer, Program program) {
  UseMessages(host.regional.Messages());
  std::optional<RunContext> run;
  try {
    run.emplace(RunContext{host, observer, program, host.regional.LoadCodePage(),
                           host.regional.LoadTimeConventions(), Text(), RunLog()});
    run->job_name = DeriveJobName(host.command_line.Argument1(),
                                  host.command_line.ExecutablePath(),
                                  run->code_page);
  } catch (std::bad_alloc&) {
    return Report(host, OutOfMemory(CallerSite()), ShownTextRule{});
  }

  // A failure in the closing step takes the place of the one under way.
  std::optional<Reported> failure;
  Guarded(RunSteps, *run, failure);
  Guarded(ClosingStep, *run, failure);
  if (failure) return Report(host, *failure, ShownTextRuleOf(run->code_page));
  return 0;
}

int RunProgram(Host& host) {
  if (AnswerInfoRequest(host, Program::kJob)) return 0;
  return RunJob(host);
}

}  // namespace fsw
