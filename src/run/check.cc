// --check: the settings a run would read, where it would sweep and what it
// would find there, with every notice, on standard output.
#include "run/check.h"

#include <cstdint>
#include <optional>
#include <string>

#include "base/calendar.h"
#include "base/failure.h"
#include "base/shown_text.h"
#include "run/run_context.h"
#include "sweep/keep_names.h"

namespace fsw {

namespace {

Text TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// An ISO date at midnight, as --check shows the cutoff.
Text MidnightText(const Cutoff& cutoff) {
  const CivilDate d = DateOfEpochDay(cutoff.day);
  return std::to_string(d.year) + "-" + TwoDigits(d.month) + "-" +
         TwoDigits(d.day) + " 00:00:00";
}

Text SizeText(const std::optional<std::uint64_t>& v, const char* unit) {
  return v ? std::to_string(*v) + unit : Text("none");
}

// The caps in effect, today's totals and what they would take; only for a
// settings file that sets any of them.
Text CapsReport(RunContext& run, const ReadSettings& s, bool entered) {
  const Text& end = LineEnd(run);
  const CapKeys& k = s.caps;
  Text out = "MaxSize:        " + SizeText(k.max_size, " bytes") + end;
  out += "MaxFiles:       " + SizeText(k.max_files, " files") + end;
  out += "KeepFree:       " + SizeText(k.keep_free, " bytes free") + end;
  out +=
      "KeepFreeFiles:  " + SizeText(k.keep_free_files, " entries free") + end;
  out += "MinAge:         " + std::to_string(k.min_age.value_or(0) / 3600) +
         " hours (no cap takes a younger file)" + end;
  out += "KeepNewest:     " + std::to_string(k.keep_newest.value_or(0)) +
         " files (kept by the age rule too)" + end;
  out +=
      "caps' reach:    only this folder's own files that the age rule could "
      "delete, oldest "
      "first; never in a folder others may write; a free-space floor takes "
      "these files "
      "whoever filled the file system" +
      end;
  if (!entered) return out;
  FolderRoom room;
  const Caps caps = CapsToApply(run, s, &room);
  if (!caps.Any()) return out;
  const KeepTest keep = BuildKeepTest(run.host.fs, s.masks, run.profile);
  const LocalDateTime now = run.host.clock.Now();
  const CapPlan plan = PlanCaps(run.host.fs, WorkOutCutoff(now, s.negated_days),
                                keep, caps, room, now, run.profile);
  auto n = [](std::uint64_t v) { return std::to_string(v); };
  out += "caps today:     " + n(plan.deletable.files) + " files (" +
         n(plan.deletable.bytes) + " bytes) the caps count, " +
         n(plan.by_age.files) + " (" + n(plan.by_age.bytes) +
         " bytes) go by age";
  if (caps.Limits())
    out += ", " + n(room.free_bytes) + " bytes" +
           (room.files_counted ? " and " + n(room.free_files) + " entries"
                               : Text()) +
           " free";
  out += end;
  out += "caps would take: " +
         (plan.need.None() ? Text("nothing")
                           : "at most " + n(plan.planned.files) + " files (" +
                                 n(plan.planned.bytes) + " bytes) for " +
                                 n(plan.need.files) + " files and " +
                                 n(plan.need.bytes) + " bytes to go" +
                                 (plan.reached ? Text() : Text(": not met"))) +
         "; " + n(plan.kept_newest.size()) + " kept as the newest" + end;
  return out;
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
                           : " (written " + ShownText(s.period, rule) + ")") +
         end;
  out += "cutoff today:   files last written at or before " +
         MidnightText(cutoff) + " go" + end;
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
    out += std::to_string(names.size()) +
           (names.size() == 1 ? " name:" : " names:");
    constexpr std::size_t kListed = 10;
    for (std::size_t i = 0; i < names.size() && i < kListed; ++i)
      out += (i == 0 ? " " : ", ") + ShownText(names.Name(i), rule);
    if (names.size() > kListed)
      out += ", and " + std::to_string(names.size() - kListed) + " more";
    out += end;
  }
  if (s.caps.written) out += CapsReport(run, s, entered);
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
    CheckBeforeEntry(run, settings);
    const bool entered = EnterFolder(run, settings.folder);
    if (entered) CheckAfterEntry(run, settings);
    out = CheckReport(run, settings, resolved, entered);
  }
  for (const Text& n : run.check_notices) out += n;
  if (run.notices == 0) out += "no notice" + LineEnd(run);
  run.host.console.WriteStdout(out);
  if (outcome == SettingsOutcome::kMissing) return 2;
  return run.notices == 0 ? 0 : 1;
}

}  // namespace

int CheckJob(Host& host, const HostProfile& profile, Program program) {
  std::optional<RunContext> run;
  try {
    run.emplace(StartRun(host, profile, nullptr, program, /*checking=*/true,
                         RunOptions()));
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

}  // namespace fsw
