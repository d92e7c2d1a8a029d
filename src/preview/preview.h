// The preview: the job's own run over the real host, with the deletion left
// out and the log's bytes sent to standard output, then a summary of what
// the sweep ruled.
#pragma once

#include <cstdint>

#include "base/types.h"
#include "host/host.h"
#include "sweep/sweep.h"

namespace fsw {

// The command line as the job sees it, except that a "-preview" ending the
// program's name is dropped, so that nightly-preview previews nightly.
class PreviewCommandLine final : public CommandLine {
 public:
  PreviewCommandLine(CommandLine& inner, const CodePage& cp)
      : inner_(inner), code_page_(cp) {}
  Text Argument1() override { return inner_.Argument1(); }
  Text Argument2() override { return inner_.Argument2(); }
  int ArgumentCount() override { return inner_.ArgumentCount(); }
  Text ExecutablePath() override;
  Text ModuleName() override { return inner_.ModuleName(); }
  std::uint32_t PlaceOf(const void* code_address) override {
    return inner_.PlaceOf(code_address);
  }

 private:
  CommandLine& inner_;
  CodePage code_page_;
};

// The real file system, but a deletion touches nothing and reports success;
// the sweep's observer records what would have gone.
class DryRunFileSystem final : public FileSystem {
 public:
  explicit DryRunFileSystem(FileSystem& inner) : inner_(inner) {}
  bool FileExists(const Text& name) override { return inner_.FileExists(name); }
  ReadResult ReadWholeFile(const Text& name, Text* bytes) override {
    return inner_.ReadWholeFile(name, bytes);
  }
  bool ChangeDirectory(const Text& folder) override {
    return inner_.ChangeDirectory(folder);
  }
  int ListDirectory(const Text& folder, bool with_times,
                    const EntryVisitor& visit) override {
    return inner_.ListDirectory(folder, with_times, visit);
  }
  bool DeleteFile(const Text&) override { return true; }

 private:
  FileSystem& inner_;
};

// A log that is never a file: its bytes go to standard output as they are
// passed on, and opening and closing touch nothing.
class ConsoleLogFile final : public LogFile {
 public:
  explicit ConsoleLogFile(Console& console) : console_(console) {}
  LogOpenResult Open(const Text& name) override;
  int Write(const char* data, std::size_t size) override;
  int Close() override { return 0; }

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
};

class TallyObserver final : public SweepObserver {
 public:
  void Ruled(const DirEntry& entry, Ruling ruling) override;
  PreviewTally tally;
};

// The summary's lines, CR LF each, as the preview prints them.
Text SummaryText(const PreviewTally& tally);

// One preview run over the real host: the job's lines on standard output,
// then the summary after a run that exits 0, or the failure report and 1;
// or the usage or version when the command line asks for them.
int RunPreview(Host& real);

}  // namespace fsw
