// The preview: the job's own run over the real host, with the deletion left
// out and the log's bytes sent to standard output, then a summary of what
// the sweep ruled and, on request, what other periods would delete.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/host_profile.h"
#include "base/types.h"
#include "host/host.h"
#include "sweep/age_sweep.h"
#include "sweep/keep_names.h"

namespace fsw {

// The path with a "-preview" that ends its name (before the extension)
// taken out: "C:\tools\nightly-preview.exe" gives "C:\tools\nightly.exe".
Text DropPreviewSuffix(const Text& path, const CodePage& cp);

// The command line as the job sees it once the options are read: argument
// 1 is the job's argument and nothing follows it; and a "-preview" ending
// the program's name is dropped, so that nightly-preview previews nightly.
class PreviewCommandLine final : public CommandLine {
 public:
  PreviewCommandLine(CommandLine& inner, const CodePage& cp, Text job,
                     int job_index = 1)
      : inner_(inner),
        code_page_(cp),
        job_(std::move(job)),
        job_index_(job_index) {}
  Text Argument1() override { return job_; }
  std::vector<Text> Arguments() override {
    return job_.empty() ? std::vector<Text>{} : std::vector<Text>{job_};
  }
  Text ExecutablePath() override;
  // The name cut of the path without "-preview" is the same piece of the
  // program's own path, so its place is handed on unchanged.
  void NameJobFrom(int argument, std::size_t begin, std::size_t end) override {
    inner_.NameJobFrom(argument == 1 ? job_index_ : 0, begin, end);
  }

 private:
  CommandLine& inner_;
  CodePage code_page_;
  Text job_;
  int job_index_;
};

// The real file system, but a deletion touches nothing and reports what the
// host's checks of it say; the sweep's observer records what would have
// gone.
class DryRunFileSystem final : public FileSystem {
 public:
  explicit DryRunFileSystem(FileSystem& inner) : inner_(inner) {}
  bool FileExists(const Text& name) override { return inner_.FileExists(name); }
  HostStatus ReadWholeFile(const Text& name, Text* bytes) override {
    return inner_.ReadWholeFile(name, bytes);
  }
  HostStatus ChangeDirectory(const Text& folder) override {
    return inner_.ChangeDirectory(folder);
  }
  HostStatus OpenListing(const Text& folder, bool with_times,
                         std::unique_ptr<DirListing>* listing) override {
    return inner_.OpenListing(folder, with_times, listing);
  }
  // The host's own checks of the deletion, so a file the job would find it
  // may not delete (no file on a disk, changed since it was listed) is not
  // shown as deleted; nor is it told as a failure, as no deletion was
  // tried.
  HostStatus RemoveFile(const Text& name) override {
    if (inner_.WouldDelete(name)) return {};
    return NotThereStatus();
  }
  bool WouldDelete(const Text& name) override {
    return inner_.WouldDelete(name);
  }
  HostStatus MeasureFolder(FolderRoom* room) override {
    return inner_.MeasureFolder(room);
  }
  Text ResolvedPath(const Text& name) override {
    return inner_.ResolvedPath(name);
  }
  // A preview writes no file, and so no run record either.
  HostStatus ReplaceFileIn(const Text&, const Text&, const Text&) override {
    return NotThereStatus();
  }

 private:
  FileSystem& inner_;
};

// A log that is never a file: its bytes go to standard output as they are
// passed on, and opening and closing touch nothing.
class ConsoleLogFile final : public LogFile {
 public:
  explicit ConsoleLogFile(Console& console) : console_(console) {}
  HostStatus Open(const Text& name, LogTarget* target) override;
  HostStatus Write(const char* data, std::size_t size) override;
  HostStatus Close() override { return {}; }

 private:
  Console& console_;
};

// The real console without its event log: the preview writes nothing but
// standard output and standard error.
class StreamsOnlyConsole final : public Console {
 public:
  explicit StreamsOnlyConsole(Console& console) : console_(console) {}
  void WriteStdout(const Text& bytes) override { console_.WriteStdout(bytes); }
  void WriteStderr(const Text& bytes) override { console_.WriteStderr(bytes); }
  void WriteEvent(EventLevel, const Text&) override {}

 private:
  Console& console_;
};

// What the sweep ruled, file by file; directories are not counted.
struct PreviewTally {
  std::uint64_t would_delete = 0;
  std::uint64_t would_free = 0;  // bytes of the files that would go
  std::uint64_t kept_by_masks = 0;
  std::uint64_t kept_by_attributes = 0;
  std::uint64_t kept_by_age = 0;
  // With caps: what of would_delete the caps take, and the newest kept.
  bool capped = false;
  std::uint64_t by_caps = 0;
  std::uint64_t by_caps_bytes = 0;
  std::uint64_t kept_newest = 0;
};

class TallyObserver final : public SweepObserver {
 public:
  void Ruled(const DirEntry& entry, Ruling ruling) override;
  // A file the host's checks would not let go (no file on a disk): kept,
  // and counted with what its kind keeps.
  void Refused(const DirEntry& entry) override;
  PreviewTally tally;

 private:
  Ruling last_ruling_ =
      Ruling::kDelete;  // Refused follows the ruling it undoes
};

// The summary's lines, CR LF each, as the preview prints them.
Text SummaryText(const PreviewTally& tally);

// One row of the what-if table: what a run with PreservePeriod `days`
// would delete today.
struct WhatIfRow {
  std::int64_t days = 0;
  bool configured = false;  // the settings' own value
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// The periods the table always shows, shortest first.
inline constexpr std::int32_t kWhatIfPeriods[] = {0,  1,  3,  7,   14,
                                                  30, 60, 90, 180, 365};

// The table's rows, counts 0: the fixed periods and the configured one
// (its own row, in order, when it is none of them), marked.
std::vector<WhatIfRow> WhatIfRows(std::int64_t configured_days);

// Counts, for every row, the files the sweep's own ruling would delete
// with that row's cutoff; the configured row takes the run's own cutoff.
// Rows appear when the sweep begins: none after an early exit.
class WhatIfObserver final : public SweepObserver {
 public:
  // `texts`: the messages the run's own ruling raises with.
  explicit WhatIfObserver(const MessageTexts& texts) : texts_(texts) {}
  void Began(const LocalDateTime& today, std::int32_t negated_days,
             const KeepTest& keep) override;
  void Ruled(const DirEntry& entry, Ruling ruling) override;
  void Refused(const DirEntry& entry) override;
  std::vector<WhatIfRow> rows;

 private:
  std::vector<Cutoff> cutoffs_;  // one per row
  const KeepTest* keep_ = nullptr;
  const MessageTexts& texts_;
};

// The table's text, CR LF lines: a heading, then one row per period with a
// bar of '#' scaled to the largest file count; empty without rows.
Text WhatIfText(const std::vector<WhatIfRow>& rows);

// One preview run over the real host by its profile (read once at
// start-up): the job's lines on standard output, then the summary after a
// run that exits 0 (and the what-if table when asked for and the sweep
// ran), or the failure report and 1; or the usage or version when the
// command line asks for them, the usage line and 2 for an option it does
// not know, or --check.
int RunPreview(Host& real, const HostProfile& profile);

}  // namespace fsw
