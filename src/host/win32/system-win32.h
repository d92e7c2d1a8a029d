// The Win32 host services, one class per interface. The locale comes
// through the ANSI calls; the command line, the program's path, files and
// folders through the wide ones, handed to the job without best fit. SystemHost
// hands out one instance of each; tests build their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace fsw {

class Win32CommandLine final : public CommandLine {
 public:
  Text Argument1() override;
  std::vector<Text> Arguments() override;
  Text ExecutablePath() override;
  void NameJobFrom(int argument, std::size_t begin, std::size_t end) override;
};

class Win32ProgramImage final : public ProgramImage {
 public:
  Text ModuleName() override;
  std::uint32_t PlaceOf(const void* code_address) override;
};

class Win32Regional final : public Regional {
 public:
  HostProfile LoadProfile() override;
};

class Win32Clock final : public Clock {
 public:
  LocalDateTime Now() override;
  std::int64_t UnixMilliseconds() override;
};

class Win32Console final : public Console {
 public:
  void WriteStdout(const Text& bytes) override;
  void WriteStderr(const Text& bytes) override;
  void WriteEvent(EventLevel level, const Text& line) override;
};

class Win32LogFile;

// Given the host's log, a deletion of the log's open file is no failure
// but kNotThere, as on every host: the file shares no deletion.
class Win32FileSystem final : public FileSystem {
 public:
  explicit Win32FileSystem(const Win32LogFile* log = nullptr) : log_(log) {}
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

 private:
  class Listing;
  class HeldSteps;  // the walk's
  // A listed entry as the system names it, and what the listing said of it.
  struct Listed {
    bool valid = false;
    Text ansi;          // the name the job was handed
    std::wstring wide;  // the exact name
    std::uint32_t attributes = 0, reparse_tag = 0;
    std::uint64_t write_ticks = 0;
  };
  bool Walk(const Text& folder, HostStatus* why);
  bool LookUp(const Text& name, Listed* found);
  void* OpenChecked(const Text& name, HostStatus& status);  // a HANDLE
  // `info` is the BY_HANDLE_FILE_INFORMATION of the file deleted.
  HostStatus StillThere(const std::wstring& path,
                        const struct _BY_HANDLE_FILE_INFORMATION& info);
  const Text& OwnAccountSid();
  std::wstring CurrentFolder();
  const std::wstring& FolderPath(const std::wstring& folder);

  const Win32LogFile* log_;
  std::wstring current_;  // the folder entered last; empty before any entry
  // A folder's path as the host resolves it, and the folder it is of.
  std::wstring folder_final_, folder_final_for_;
  Listed listed_;  // the entry a listing of the current folder handed out last
  std::wstring deleted_path_;      // the path OpenChecked opened last
  bool posix_disposition_ = true;  // the system has FileDispositionInfoEx
  std::wstring seen_gone_in_;      // a folder where a deletion was seen to take
  Text own_sid_;
  bool own_sid_known_ = false;
};

class Win32LogFile final : public LogFile {
 public:
  ~Win32LogFile() override;
  HostStatus Open(const Text& name, LogTarget* target) override;
  HostStatus Write(const char* data, std::size_t size) override;
  HostStatus Close() override;
  /// The open log's handle (a HANDLE); null when closed.
  void* OpenHandle() const { return handle_; }

 private:
  void* handle_ = nullptr;  // a HANDLE; null when closed
};

/// True when `path` (from the volume's root, as a handle gives it) is the
/// file the log is open on, its letter case aside: the deletions leave it
/// alone. Compared by name, so no handle is opened on a file another run
/// may be deleting.
bool IsOpenLogPath(const std::wstring& path);

// A file's last-write time (100-ns ticks since 1601, UTC) as a packed local
// time in the file's own daylight-saving state, rounded up onto the
// two-second grid and clamped into 1980..2107.
std::uint32_t PackedFileTime(std::uint64_t utc_ticks);

// True when that local time lies after the last one a packed time holds
// (2107-12-31 23:59:58); asked only of a file whose time packed as that.
bool PastPackedFileTime(std::uint64_t utc_ticks);

}  // namespace fsw
