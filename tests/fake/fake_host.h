// An in-memory host for tests: a folder tree, a settable clock, a captured
// log and standard output, and any chosen host call made to fail.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace fsw {

struct FakeNode {
  bool directory = false;
  std::uint32_t attributes = kAttrArchive;
  std::uint32_t packed_time = 0;
  std::string content;
  // Listed as a plain file, but the host's checks refuse its deletion: a
  // FIFO, a socket or a device node as Wine shows one.
  bool no_disk_file = false;
};

// What kind of host call the fake counted; for fault tests.
enum class FakeCall {
  kFileExists,
  kReadWholeFile,
  kChangeDirectory,
  kOpenListing,
  kListEntry,
  kRemoveFile,
  kLogOpen,
  kLogWrite,
  kLogClose,
  kWouldDelete,
  kMeasureFolder,
};

class FakeHost : public CommandLine,
                 public Regional,
                 public Clock,
                 public Console,
                 public FileSystem,
                 public LogFile,
                 public ProgramImage {
 public:
  FakeHost();

  // --- set-up --------------------------------------------------------
  // Paths are absolute ("/start/night.ini") or relative to the current
  // directory; the tree starts with "/" and the current directory "/start".
  void AddDir(const std::string& path);
  void AddFile(const std::string& path, std::uint32_t packed_time = 0,
               std::uint32_t attributes = kAttrArchive,
               const std::string& content = "");
  // Makes an added file one whose deletion the host refuses (FakeNode).
  void MarkNoDiskFile(const std::string& path);
  // Gives an added file a new time and size, as a writer would.
  void Rewrite(const std::string& path, std::uint32_t packed_time,
               std::size_t size);
  bool Has(const std::string& path) const;
  std::string Content(const std::string& path) const;
  // Names directly in a folder, in listing order.
  std::vector<std::string> Names(const std::string& folder) const;

  std::string argument1;
  std::string argument2;
  // Every argument, when set; otherwise argument1 and argument2 as far as
  // they are not empty.
  std::vector<std::string> arguments;
  bool arguments_set = false;
  std::string executable_path = "foldersweep";
  // What the run said the job's name was cut from (NameJobFrom): the
  // argument (0: the executable path), and the bytes of it.
  struct JobNamePiece {
    int argument = -1;
    std::size_t begin = 0, end = 0;
  } job_named_from;
  // What LoadProfile hands out; the tests pass it to the run themselves,
  // as a program's entry passes the one it read.
  HostProfile profile;
  LocalDateTime now;
  // What UnixMilliseconds says; it moves on by `unix_step_ms` each reading.
  std::int64_t unix_ms = 1700000000000;
  std::int64_t unix_step_ms = 0;
  std::string cwd = "/start";
  bool log_is_char_device = false;
  // What MeasureFolder reports of every folder (others_write, too, of one
  // in open_folders); free_bytes grows by the size of each file deleted, as
  // a file system's would.
  FolderRoom room = {1ull << 40, 1u << 20, true, false};
  // Called at the opening of each listing, with its number (1 for the
  // first): another program changing the folder between the sweep's passes.
  std::function<void(FakeHost&, int listing)> on_listing;
  // Called at each reading of the clock, with its number (1 for the
  // first): stands for another program changing the tree while the job runs.
  std::function<void(FakeHost&, int reading)> on_clock;
  int clock_readings = 0;

  // Fault injection: the fail_at-th counted call (1-based) fails with
  // fail_code (log calls, listings) or its plain failure (others). 0: none
  // fails.
  int fail_at = 0;
  int fail_code = 101;
  // Or: the fail_nth-th call of one kind (0: every call of it) fails.
  bool fail_by_kind = false;
  FakeCall fail_kind = FakeCall::kFileExists;
  int fail_nth = 0;

  // --- records -------------------------------------------------------
  std::string out;  // standard output
  std::string err;  // standard error
  struct Event {
    EventLevel level;
    std::string line;
  };
  std::vector<Event> events;  // lines for the host's event log
  // Files (full fake paths) whose deletion fails, with the reason.
  std::map<std::string, Text> undeletable;
  // Short names by full path, which a listing of names only gives.
  std::map<std::string, Text> short_names;
  // Settings files (full fake paths) whose read fails, with the failure.
  std::map<std::string, HostStatus> unreadable;
  // Folders (full fake paths) that ChangeDirectory refuses, with the reason.
  std::map<std::string, Text> refused_folders;
  // Folders (full fake paths) that others may write, not sticky: each one
  // on the way to a folder is what OpenStepTo names.
  std::vector<std::string> open_folders;
  // Folders (full fake paths) that ReplaceFileIn refuses, with the reason.
  std::map<std::string, Text> untrusted_folders;
  // What ReplaceFileIn returns instead of writing, when set (a disk full).
  HostStatus replace_failure;
  int replace_calls = 0;
  std::vector<std::string> deleted;     // full paths, in order
  std::vector<std::string> log_writes;  // bytes of each Write call
  std::vector<FakeCall> calls;          // every counted call, in order
  int list_calls = 0;
  bool log_open = false;

  // Non-zero while a log-file call runs. The real log files allocate
  // nothing, so a test that makes allocations fail leaves these alone: the
  // fake's own bookkeeping is no memory of the job's.
  static inline int in_log_call = 0;

  Host host();

  // --- host interfaces -----------------------------------------------
  Text Argument1() override { return argument1; }
  std::vector<Text> Arguments() override;
  // Sets every argument (and argument1, argument2 from them).
  void SetArguments(std::vector<std::string> all);
  Text ExecutablePath() override { return executable_path; }
  void NameJobFrom(int argument, std::size_t begin, std::size_t end) override {
    job_named_from = {argument, begin, end};
  }
  Text ModuleName() override { return "foldersweep"; }
  // Offsets from a stand-in start of the image that puts the first address
  // asked at 0x0040A1B2: a report's place reads the same in every build,
  // and places keep the distances of their addresses, as a real image's do.
  std::uint32_t PlaceOf(const void* code_address) override {
    const auto at = reinterpret_cast<std::uintptr_t>(code_address);
    if (!image_placed_) image_start_ = at - 0x0040A1B2;
    image_placed_ = true;
    return static_cast<std::uint32_t>(at - image_start_);
  }
  HostProfile LoadProfile() override { return profile; }
  LocalDateTime Now() override {
    if (on_clock) on_clock(*this, ++clock_readings);
    return now;
  }
  std::int64_t UnixMilliseconds() override {
    const std::int64_t reading = unix_ms;
    unix_ms += unix_step_ms;
    return reading;
  }
  void WriteStdout(const Text& bytes) override { out += bytes; }
  void WriteStderr(const Text& bytes) override { err += bytes; }
  void WriteEvent(EventLevel level, const Text& line) override {
    events.push_back(Event{level, line});
  }
  bool FileExists(const Text& name) override;
  HostStatus ReadWholeFile(const Text& name, Text* bytes) override;
  HostStatus ChangeDirectory(const Text& folder) override;
  HostStatus OpenListing(const Text& folder, bool with_times,
                         std::unique_ptr<DirListing>* listing) override;
  HostStatus RemoveFile(const Text& name) override;
  bool WouldDelete(const Text& name) override;
  HostStatus MeasureFolder(FolderRoom* room) override;
  Text ResolvedPath(const Text& name) override { return Resolve(name); }
  HostStatus ReplaceFileIn(const Text& folder, const Text& name,
                           const Text& bytes) override;
  Text OpenStepTo(const Text& folder) override;
  HostStatus Open(const Text& name, LogTarget* target) override;
  HostStatus Write(const char* data, std::size_t size) override;
  HostStatus Close() override;

  // The code of a write or close of a log that is not open, as a host
  // gives it for a handle that is no longer valid.
  static constexpr int kNotOpenCode = 6;

  // The fake's failure of a code, in words of its own.
  static HostStatus Failure(int code) {
    return {code, code == kHeldCode ? "held by another run"
                                    : "fake error " + std::to_string(code)};
  }

  std::string Resolve(const std::string& path) const;

 private:
  class Listing;
  bool Fails(FakeCall call);
  std::map<std::string, FakeNode> nodes_;
  std::vector<std::string> order_;  // creation order, for listings
  std::string log_path_;
  std::uintptr_t image_start_ = 0;
  bool image_placed_ = false;
};

}  // namespace fsw
