// The preview's decorators of the host, its tally of the sweep's rulings,
// its what-if table and its run.
#include "preview/preview.h"

#include <algorithm>
#include <new>
#include <string>

#include "run/check.h"
#include "run/job_name.h"
#include "run/program_info.h"
#include "run/run.h"

namespace fsw {

Text DropPreviewSuffix(const Text& path, const CodePage& cp) {
  static constexpr char kSuffix[] = "-preview";
  constexpr std::size_t kLength = sizeof kSuffix - 1;
  const NameSpan span = NameSpanOf(path, cp);
  if (span.end - span.begin < kLength ||
      path.compare(span.end - kLength, kLength, kSuffix) != 0)
    return path;
  // The hyphen must be a character of its own, not the tail of a
  // double-byte one.
  const std::size_t at = span.end - kLength;
  std::size_t i = span.begin;
  while (i < at) i += cp.CharWidth(path, i);
  if (i != at) return path;
  return path.substr(0, at) + path.substr(span.end);
}

Text PreviewCommandLine::ExecutablePath() {
  return DropPreviewSuffix(inner_.ExecutablePath(), code_page_);
}

HostStatus ConsoleLogFile::Open(const Text&, LogTarget* target) {
  *target = LogTarget();
  return {};
}

HostStatus ConsoleLogFile::Write(const char* data, std::size_t size) {
  console_.WriteStdout(Text(data, size));
  return {};
}

void TallyObserver::Ruled(const DirEntry& entry, Ruling ruling) {
  last_ruling_ = ruling;
  switch (ruling) {
    case Ruling::kDelete:
      ++tally.would_delete;
      tally.would_free += entry.Size;
      break;
    case Ruling::kDeleteByCap:
      ++tally.would_delete;
      tally.would_free += entry.Size;
      ++tally.by_caps;
      tally.by_caps_bytes += entry.Size;
      tally.capped = true;
      break;
    case Ruling::kKeptNewest:
      ++tally.kept_newest;
      tally.capped = true;
      break;
    case Ruling::kKeptByName:
      ++tally.kept_by_masks;
      break;
    case Ruling::kLeftByAge:
      ++tally.kept_by_age;
      break;
    case Ruling::kLeftByAttributes:
      // "." and ".." and subfolders are no files the job could delete.
      if ((entry.Attributes & kAttrDirectory) == 0) ++tally.kept_by_attributes;
      break;
  }
}

void TallyObserver::Refused(const DirEntry& entry) {
  --tally.would_delete;
  tally.would_free -= entry.Size;
  ++tally.kept_by_attributes;
  if (last_ruling_ == Ruling::kDeleteByCap) {
    --tally.by_caps;
    tally.by_caps_bytes -= entry.Size;
  }
}

Text SummaryText(const PreviewTally& t) {
  auto n = [](std::uint64_t v) { return std::to_string(v); };
  return "Would delete: " + n(t.would_delete) + " (" + n(t.would_free) +
         " bytes)\r\n" + "Kept by masks: " + n(t.kept_by_masks) + "\r\n" +
         "Kept by attributes: " + n(t.kept_by_attributes) + "\r\n" +
         "Kept by age: " + n(t.kept_by_age) + "\r\n" +
         (t.capped ? "Of those deleted, by the caps: " + n(t.by_caps) + " (" +
                         n(t.by_caps_bytes) + " bytes)\r\n" +
                         "Kept as the newest: " + n(t.kept_newest) + "\r\n"
                   : Text());
}

std::vector<WhatIfRow> WhatIfRows(std::int64_t configured_days) {
  std::vector<WhatIfRow> rows;
  bool placed = false;
  for (std::int32_t days : kWhatIfPeriods) {
    if (!placed && configured_days < days) {
      rows.push_back(WhatIfRow{configured_days, true, 0, 0});
      placed = true;
    }
    rows.push_back(WhatIfRow{days, days == configured_days, 0, 0});
    placed = placed || days == configured_days;
  }
  if (!placed) rows.push_back(WhatIfRow{configured_days, true, 0, 0});
  return rows;
}

void WhatIfObserver::Began(const LocalDateTime& today,
                           std::int32_t negated_days, const KeepTest& keep) {
  // The configured value's magnitude, as the run takes it: -2147483648
  // keeps 2147483648 days.
  rows = WhatIfRows(-static_cast<std::int64_t>(negated_days));
  cutoffs_.clear();
  for (const WhatIfRow& row : rows)
    cutoffs_.push_back(
        row.configured
            ? WorkOutCutoff(today, negated_days)
            : WorkOutCutoff(today, -static_cast<std::int32_t>(row.days)));
  keep_ = &keep;
}

void WhatIfObserver::Ruled(const DirEntry& entry, Ruling ruling) {
  // Attributes come first and do not depend on the period; a time that
  // cannot be read has already ended the run at the real ruling.
  if (ruling == Ruling::kLeftByAttributes || keep_ == nullptr) return;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (RuleOnEntry(entry, cutoffs_[i], *keep_, texts_) != Ruling::kDelete)
      continue;
    ++rows[i].files;
    rows[i].bytes += entry.Size;
  }
}

// The host refuses such an entry whatever the period: no row deletes it.
void WhatIfObserver::Refused(const DirEntry& entry) {
  if (keep_ == nullptr) return;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (RuleOnEntry(entry, cutoffs_[i], *keep_, texts_) != Ruling::kDelete)
      continue;
    --rows[i].files;
    rows[i].bytes -= entry.Size;
  }
}

Text WhatIfText(const std::vector<WhatIfRow>& rows) {
  if (rows.empty()) return Text();
  constexpr std::uint64_t kBarWidth = 40;
  std::uint64_t largest = 0;
  for (const WhatIfRow& row : rows) largest = std::max(largest, row.files);
  auto right = [](const std::string& text, std::size_t width) {
    return text.size() >= width ? text
                                : std::string(width - text.size(), ' ') + text;
  };
  Text out =
      "What if PreservePeriod were (files and bytes a run would "
      "delete today):\r\n";
  out += "  " + right("days", 10) + "  " + right("files", 10) + "  " +
         right("bytes", 20) + "\r\n";
  for (const WhatIfRow& row : rows) {
    out += row.configured ? "* " : "  ";
    out += right(std::to_string(row.days), 10) + "  " +
           right(std::to_string(row.files), 10) + "  " +
           right(std::to_string(row.bytes), 20);
    // Rounded up, so that any file at all shows.
    const std::uint64_t bar =
        largest == 0 ? 0 : (row.files * kBarWidth + largest - 1) / largest;
    if (bar > 0) out += "  " + std::string(bar, '#');
    out += "\r\n";
  }
  out += "* the configured PreservePeriod\r\n";
  return out;
}

namespace {

// The preview's run; `in_run` is set while the job's own run, which
// reports a failure itself, is under way.
int Preview(Host& real, const HostProfile& profile, bool* in_run) {
  const Invocation invocation = Invoke(real, profile, Program::kPreview);
  switch (invocation.mode) {
    case Mode::kHelp:
    case Mode::kVersion:
      return 0;
    case Mode::kRefused:
      return 2;
    default:
      break;
  }
  PreviewCommandLine command_line(real.command_line, profile.code_page,
                                  invocation.job, invocation.job_index);
  if (invocation.mode == Mode::kCheck) {
    Host checked = WithCommandLine(real, command_line);
    return CheckJob(checked, profile, Program::kPreview);
  }
  DryRunFileSystem fs(real.fs);
  ConsoleLogFile log(real.console);
  StreamsOnlyConsole console(real.console);
  Host preview{.command_line = command_line,
               .regional = real.regional,
               .clock = real.clock,
               .console = console,
               .fs = fs,
               .log = log,
               .image = real.image};
  TallyObserver tally;
  WhatIfObserver what_if(profile.messages);
  // Both observers see the same rulings of the one sweep.
  struct Both final : SweepObserver {
    TallyObserver& tally;
    WhatIfObserver* what_if;
    Both(TallyObserver& t, WhatIfObserver* w) : tally(t), what_if(w) {}
    void Began(const LocalDateTime& today, std::int32_t negated_days,
               const KeepTest& keep) override {
      if (what_if) what_if->Began(today, negated_days, keep);
    }
    void Ruled(const DirEntry& entry, Ruling ruling) override {
      tally.Ruled(entry, ruling);
      if (what_if) what_if->Ruled(entry, ruling);
    }
    void Refused(const DirEntry& entry) override {
      tally.Refused(entry);
      if (what_if) what_if->Refused(entry);
    }
  } observer(tally, invocation.what_if ? &what_if : nullptr);
  // Standard output may be a terminal: every line of the log is shown.
  RunOptions options;
  options.log_lines_shown = true;
  *in_run = true;
  const int code =
      RunJob(preview, profile, &observer, Program::kPreview, options);
  *in_run = false;
  if (code == 0) {
    real.console.WriteStdout(SummaryText(tally.tally));
    if (invocation.what_if) {
      real.console.WriteStdout(WhatIfText(what_if.rows));
      // The rows count the age rule alone; the caps cut on top of the
      // configured row only, as the run does.
      if (tally.tally.capped && !what_if.rows.empty())
        real.console.WriteStdout(
            "  and the caps on the configured row: " +
            std::to_string(tally.tally.by_caps) + " files, " +
            std::to_string(tally.tally.by_caps_bytes) + " bytes; " +
            std::to_string(tally.tally.kept_newest) +
            " kept as the newest\r\n");
    }
  }
  return code;
}

}  // namespace

// Memory that runs out around the job's run is reported as the run
// reports it; out of a run whose own report could not be made, it goes on
// to the entry's last word.
int RunPreview(Host& real, const HostProfile& profile) {
  bool in_run = false;
  try {
    return Preview(real, profile, &in_run);
  } catch (std::bad_alloc&) {
    if (in_run) throw;
    return ReportOutOfMemory(real, profile);
  }
}

}  // namespace fsw
