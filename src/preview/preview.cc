// The preview's decorators of the host, its tally of the sweep's rulings
// and its run.
#include "preview/preview.h"

#include <string>

#include "run/program_info.h"
#include "run/run.h"

namespace fsw {

Text PreviewCommandLine::ExecutablePath() {
  return DropPreviewSuffix(inner_.ExecutablePath(), code_page_);
}

LogOpenResult ConsoleLogFile::Open(const Text&) { return LogOpenResult{}; }

int ConsoleLogFile::Write(const char* data, std::size_t size) {
  console_.WriteStdout(Text(data, size));
  return 0;
}

void TallyObserver::Ruled(const DirEntry& entry, Ruling ruling) {
  switch (ruling) {
    case Ruling::kDelete:
      ++tally.would_delete;
      tally.would_free += entry.Size;
      break;
    case Ruling::kKeptByName: ++tally.kept_by_masks; break;
    case Ruling::kLeftByAge: ++tally.kept_by_age; break;
    case Ruling::kLeftByAttributes:
      // "." and ".." and subfolders are no files the job could delete.
      if ((entry.Attributes & kAttrDirectory) == 0) ++tally.kept_by_attributes;
      break;
  }
}

Text SummaryText(const PreviewTally& t) {
  auto n = [](std::uint64_t v) { return std::to_string(v); };
  return "Would delete: " + n(t.would_delete) + " (" + n(t.would_free) +
         " bytes)\r\n" + "Kept by masks: " + n(t.kept_by_masks) + "\r\n" +
         "Kept by attributes: " + n(t.kept_by_attributes) + "\r\n" +
         "Kept by age: " + n(t.kept_by_age) + "\r\n";
}

int RunPreview(Host& real) {
  if (AnswerInfoRequest(real, Program::kPreview)) return 0;
  PreviewCommandLine command_line(real.command_line,
                                  real.regional.LoadCodePage());
  DryRunFileSystem fs(real.fs);
  ConsoleLogFile log(real.console);
  Host preview{command_line, real.regional, real.clock, real.console, fs, log};
  TallyObserver observer;
  const int code = RunJob(preview, &observer);
  if (code == 0) real.console.WriteStdout(SummaryText(observer.tally));
  return code;
}

}  // namespace fsw
