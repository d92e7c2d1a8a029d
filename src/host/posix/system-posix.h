// The POSIX host services, one class per interface. SystemHost hands out
// one instance of each; tests build their own.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/host.h"
#include "host/offset_cache.h"
// What the host asks of its kernel beyond POSIX (the Linux part: *-linux.cc).
#include "host/posix/kernel.h"

namespace fsw {

// A signal that interrupts a slow call (opening a device or a FIFO, taking
// a lock, emptying a file on a network file system) is no failure: the
// call is made again. `call` returns a negative value on failure.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  decltype(call()) result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

// Writes all `size` bytes to `fd`, as many calls as that takes. Returns 0,
// or the error number of the call that failed; EIO for a write that took
// nothing, which would otherwise be tried for ever.
int WriteAll(int fd, const char* data, std::size_t size);

// True when the JOURNAL_STREAM value `journal_stream` (null when unset)
// names the stream of that device and inode ("<device>:<inode>", decimal),
// as systemd sets it for the stream it connects a service to.
bool NamesStream(const char* journal_stream, std::uint64_t device,
                 std::uint64_t inode);

class PosixCommandLine final : public CommandLine {
 public:
  PosixCommandLine(int argc, char** argv);
  Text Argument1() override;
  std::vector<Text> Arguments() override;
  Text ExecutablePath() override;

 private:
  std::vector<Text> arguments_;
  Text argument1_;
  Text argv0_;
};

// Takes the process's LC_TIME and LC_CTYPE from the environment when built.
class PosixProgramImage final : public ProgramImage {
 public:
  /// argv[0] names the module when the real file cannot be read.
  PosixProgramImage(int argc, char** argv);
  Text ModuleName() override;
  std::uint32_t PlaceOf(const void* code_address) override;

 private:
  Text argv0_;
};

class PosixRegional final : public Regional {
 public:
  PosixRegional();
  HostProfile LoadProfile() override;
};

class PosixClock final : public Clock {
 public:
  LocalDateTime Now() override;
  std::int64_t UnixMilliseconds() override;
};

class PosixConsole final : public Console {
 public:
  void WriteStdout(const Text& bytes) override;
  void WriteStderr(const Text& bytes) override;
  void WriteEvent(EventLevel, const Text&) override {
  }  // the journal keeps stderr
};

class PosixLogFile;

// Given the host's log, it never deletes the log's open file: the host
// keeps nobody from deleting an open file, the job included.
class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(const PosixLogFile* log = nullptr) : log_(log) {}
  bool FileExists(const Text& name) override;
  HostStatus ReadWholeFile(const Text& name, Text* bytes) override;
  HostStatus ChangeDirectory(const Text& folder) override;
  HostStatus OpenListing(const Text& folder, bool with_times,
                         std::unique_ptr<DirListing>* listing) override;
  HostStatus RemoveFile(const Text& name) override;
  bool WouldDelete(const Text& name) override;
  HostStatus MeasureFolder(FolderRoom* room) override;
  Text ResolvedPath(const Text& name) override;
  HostStatus ReplaceFileIn(const Text& folder, const Text& name,
                           const Text& bytes) override;
  Text OpenStepTo(const Text& folder) override;

 private:
  class Listing;
  // True when `name` in the current directory is the log's open file.
  bool IsOpenLog(const Text& name) const;
  bool IsOpenLogAsked(const Text& name) const;  // what the listing cannot tell
  const PosixLogFile* log_;
  // A listing with times of the current directory looks at the identity
  // of every plain file that is not dot-named, so it knows the open log by
  // name for each entry it has handed out, and for every name once it has
  // run to its end. The latest such listing while it is open (null once
  // gone, or when another folder was entered), whether that one ran to its
  // end, the log's opening it saw, and the name under which it met the
  // log (empty: not met; `log_names_` counts the names it was met under).
  const Listing* here_ = nullptr;
  bool log_known_ = false;
  int log_names_ = 0;
  static constexpr std::uint64_t kNoOpening = ~std::uint64_t{0};
  std::uint64_t log_opening_ = kNoOpening;
  Text open_log_name_;
};

class PosixLogFile final : public LogFile {
 public:
  ~PosixLogFile() override;
  HostStatus Open(const Text& name, LogTarget* target) override;
  HostStatus Write(const char* data, std::size_t size) override;
  HostStatus Close() override;
  /// True when the log is open and is the file of that device and inode.
  bool HasOpenFile() const { return fd_ >= 0; }
  bool IsOpenFile(dev_t device, ino_t inode) const {
    return fd_ >= 0 && device == device_ && inode == inode_;
  }
  /// True when the log is open on a plain file (not a device).
  bool IsOpenOnPlainFile() const { return fd_ >= 0 && plain_; }
  /// How many times a log was opened; tells one opening from the next.
  std::uint64_t Openings() const { return openings_; }

 private:
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool plain_ = false;
  std::uint64_t openings_ = 0;
};

// The local-time offsets of a listing's file times (by the C library's
// zone rules), and the last time packed.
class LocalOffsetCache {
 public:
  LocalOffsetCache();
  std::int64_t OffsetAt(std::int64_t utc_seconds) {
    return hours_.OffsetAt(utc_seconds);
  }

  // The last time packed: files written together share their second, and
  // the packed value depends only on it and on whether a fraction follows.
  struct LastPacked {
    std::int64_t seconds = INT64_MIN;
    bool fraction = false;
    std::uint32_t packed = 0;
  } last;

 private:
  HourlyOffsetCache hours_;
};

// A file's last-write time as a packed local time in the file's own
// daylight-saving state, rounded up onto the two-second grid.
std::uint32_t PackedFileTime(LocalOffsetCache& cache, std::int64_t seconds,
                             std::int64_t nanoseconds);

// True when that local time lies after the last one a packed time holds;
// asked only of a file whose time packed as that last one.
bool PastPackedFileTime(LocalOffsetCache& cache, std::int64_t seconds,
                        std::int64_t nanoseconds);

}  // namespace fsw
