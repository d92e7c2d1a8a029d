// The host services the job stands on, one interface each. The job never
// calls the operating system itself; the run sequence receives a Host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/host_profile.h"
#include "base/types.h"

namespace fsw {

// The process as started: its arguments and the program's path that names
// the job when they do not.
class CommandLine {
 public:
  virtual ~CommandLine() = default;
  /// Argument 1 as the host delivers it; the empty text when there is none.
  virtual Text Argument1() = 0;
  /// Every argument after the program's name, in order, as the host splits
  /// them; argument 1 is the first of them. A Windows host drops a pair of
  /// empty quotes before an argument, so none of its arguments is empty.
  virtual std::vector<Text> Arguments() = 0;
  /// The program's path as the job name should see it when argument 1 names
  /// no job (POSIX: already without the directory part ending at '/').
  virtual Text ExecutablePath() = 0;
  /// Says where the job's name was cut from: bytes `begin` to `end` of
  /// argument `argument` as Arguments() lists it (1 for the first), or of
  /// ExecutablePath() for 0. A host whose names are not the job's text
  /// (Windows: wide names, of which the job was handed a '?' for each
  /// character its code page cannot spell) names the job's own files by
  /// the exact characters of that piece; nothing else takes them.
  virtual void NameJobFrom(int argument, std::size_t begin, std::size_t end) {
    (void)argument;
    (void)begin;
    (void)end;
  }
};

// The program file as loaded, which the failure report names: the module
// and the place of the failing code within it.
class ProgramImage {
 public:
  virtual ~ProgramImage() = default;
  /// Last part of the real executable file's path.
  virtual Text ModuleName() = 0;
  /// Offset of a code address within the executable.
  virtual std::uint32_t PlaceOf(const void* code_address) = 0;
};

// The host's regional settings and conventions. Each program's entry reads
// them once at start-up and hands the profile down; nothing else asks.
class Regional {
 public:
  virtual ~Regional() = default;
  /// The host's profile: the locale's code page (lead bytes, whether names
  /// are UTF-8, the masks' upper case), its date and time conventions
  /// (fallbacks where it has none), the message texts in the character set
  /// the host puts them out in, and the host's conventions of paths,
  /// options, console lines, letter case of names and shown text.
  virtual HostProfile LoadProfile() = 0;
};

// The local clock.
class Clock {
 public:
  virtual ~Clock() = default;
  /// The current local date and time, with milliseconds.
  virtual LocalDateTime Now() = 0;
  /// The same instant as milliseconds since 1970-01-01 UTC, for a monitor
  /// that compares it with its own clock.
  virtual std::int64_t UnixMilliseconds() = 0;
};

// How grave a line for the host's event log is.
enum class EventLevel { kWarning, kError };

// Standard output, where only the failure report ever goes (and the
// answers of --help, --version and --check), standard error, where the
// administrator is told what the run found wrong, and the host's event log,
// which keeps the same lines where no one keeps the other two.
class Console {
 public:
  virtual ~Console() = default;
  /// Writes the bytes as they are; failures are ignored (nowhere to report).
  virtual void WriteStdout(const Text& bytes) = 0;
  /// The same for standard error.
  virtual void WriteStderr(const Text& bytes) = 0;
  /// Records one line (no line end) in the host's event log, a warning for
  /// a notice, an error for a failure (Windows: the Application log, source
  /// "foldersweep"); does nothing on a host without one. A failure is
  /// ignored and changes nothing else of the run.
  virtual void WriteEvent(EventLevel level, const Text& line) = 0;
};

// HostStatus::code of a call that did nothing and found nothing wrong:
// what it was to act on is not there (a missing file, no such folder, a
// file gone already), or, to a deletion, is not there to take (the open
// log, which the host never deletes).
inline constexpr int kNotThere = -1;

// The code of a file that another process holds: the log, by another run
// (a held lock on POSIX hosts, a sharing violation on Windows), or the
// settings file, open for writing.
inline constexpr int kHeldCode = 32;

// The code of a step the host refuses by its own rules though the system
// would take it (a link it will not follow): access denied, as the log's
// code table has it.
inline constexpr int kRefusedCode = 5;

// How a host call that can fail went; every such call returns one, and
// what it yields goes to its out-parameters. Only a failure carries words.
struct HostStatus {
  // 0 when done; kNotThere; else the failure's code in the log's code
  // table, the same on every host (host/code_table.h): kHeldCode,
  // kRefusedCode, or the system's error mapped onto the table by its host
  // (an errno, a Win32 error).
  int code = 0;
  // For a failure, in English for the administrator: the system's words
  // for its own error ("Permission denied"), or what the host's rule
  // refused.
  Text why;

  bool Done() const { return code == 0; }
  bool NotThere() const { return code == kNotThere; }
  bool Failed() const { return code != 0 && code != kNotThere; }
};

// The status of a call that found nothing there to act on.
inline HostStatus NotThereStatus() { return {kNotThere, Text()}; }

// ReadWholeFile's words for a settings file another process has open for
// writing (code kHeldCode).
inline constexpr char kOpenForWriting[] = "open for writing by another process";

// One open listing of a folder, which hands out its entries one at a time,
// the host reading ahead as it sees fit. Destroying it ends the listing.
class DirListing {
 public:
  virtual ~DirListing() = default;
  /// The next entry, "." and ".." included, each once, in the host's
  /// order; valid until the next call. Null at the end (`status` done) or
  /// when the listing broke off (`status` failed); every call after that
  /// says the same. `status` is written only when null is returned.
  virtual const DirEntry* Next(HostStatus* status) = 0;
};

// What the caps need to know of the current directory: the room its file
// system has left for the job and whether others may add files to it.
struct FolderRoom {
  std::uint64_t free_bytes = 0;  // as the job's user may still fill them
  std::uint64_t free_files = 0;  // entries the file system may still make
  bool files_counted = false;    // false where the host cannot tell free_files
  // Someone besides the folder's owner, root and the job's user may create
  // entries in it (the same test the walk makes of a folder with links).
  bool others_write = true;
};

// Files and folders, relative to the current directory. The predicates
// (FileExists, WouldDelete) cannot fail: what stops their look reads as
// false. Every other call that can fail returns a HostStatus.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// True when `name` is an existing file, not a directory, whatever its
  /// time (one dated before any time the job packs is still there); opens
  /// nothing.
  virtual bool FileExists(const Text& name) = 0;
  /// Reads the whole file into `bytes` while keeping writers out (empty
  /// unless done). kNotThere when it is gone; a failure when it cannot be
  /// opened, locked or fully read: kHeldCode with kOpenForWriting when
  /// another process has it open for writing.
  virtual HostStatus ReadWholeFile(const Text& name, Text* bytes) = 0;
  /// Makes `folder` the current directory; unless done it stays unchanged.
  /// kNotThere when the folder is simply not there (a missing entry, a file
  /// in its place); a failure says, for the administrator, why it was not
  /// entered: which step the walk refused (kRefusedCode), or the host's
  /// error.
  virtual HostStatus ChangeDirectory(const Text& folder) = 0;
  /// Opens a listing of `folder` ("" for the current one) into `listing`,
  /// which holds one only when done. With `with_times` false only Name is
  /// needed. kNotThere when there is no such folder (missing, not a folder,
  /// a name the host refuses): it holds nothing to list.
  virtual HostStatus OpenListing(const Text& folder, bool with_times,
                                 std::unique_ptr<DirListing>* listing) = 0;
  /// Deletes the plain file `name` of the current directory. kNotThere
  /// where nothing went wrong but nothing was deleted: the file is gone
  /// already (another run took it), or it is the file the host's log has
  /// open, which is never deleted, whatever was called before (the job's
  /// own log lies in the swept folder when it starts there). A failure
  /// (a folder at the name among them) has words: the system's
  /// ("Device or resource busy") or that the entry is no longer the one
  /// listed.
  virtual HostStatus RemoveFile(const Text& name) = 0;
  /// The checks RemoveFile makes of `name`, deleting nothing: true when
  /// RemoveFile would delete it as the folder stands now (the preview's
  /// stand-in for the deletion, so it says what the job does).
  virtual bool WouldDelete(const Text& name) = 0;
  /// The free space and free entries of the current directory's file
  /// system, and whether others may write the folder, into `room`. A
  /// failure (the host's error) leaves `room` as it was.
  virtual HostStatus MeasureFolder(FolderRoom* room) = 0;
  /// The absolute path the host takes `name` for, from the current
  /// directory, without looking at what is there (links not followed);
  /// `name` itself when the host cannot tell.
  virtual Text ResolvedPath(const Text& name) = 0;
  /// The first folder on the way to `folder` (the folder itself not
  /// counted) that others besides its owner, root and the job's user may
  /// write and that is not sticky, so that anyone can rename its entries
  /// and put a folder of theirs in the path; empty when there is none, and
  /// always on a host that does not look (the Win32 host: its walk and the
  /// record's folder check judge each folder's access list themselves).
  /// Looks at names as they are, following nothing: what it says is for
  /// the administrator, the walk decides.
  virtual Text OpenStepTo(const Text& folder) {
    (void)folder;
    return Text();
  }
  /// Puts `bytes` in place as the file `name` of the absolute `folder`,
  /// whole or not at all, for a reader that may look at any moment: written
  /// under a temporary name made anew (never through a link or a reparse
  /// point), then renamed over `name`. The folder is reached by the walk
  /// ChangeDirectory takes, its last step judged by the folder's own owner,
  /// and must be root's or the job user's (Windows: the system's or the
  /// job account's), with nobody else allowed to add entries; else
  /// kRefusedCode with the reason. Called last in a run: the current
  /// directory may be left at `folder`.
  virtual HostStatus ReplaceFileIn(const Text& folder, const Text& name,
                                   const Text& bytes) = 0;
};

// What the log's name turned out to be, as Open finds it.
struct LogTarget {
  bool char_device = false;  // the name is a character device such as a tty
};

// The one file the job writes. Each call is done or failed (never
// kNotThere), a failure with the host's error code and the system's words.
class LogFile {
 public:
  virtual ~LogFile() = default;
  /// Creates `name` anew (emptying an existing file) for writing, keeping
  /// other writers out while it is open, and says into `target` what it
  /// is. kHeldCode when another run (another process) holds the file.
  virtual HostStatus Open(const Text& name, LogTarget* target) = 0;
  /// Writes all `size` bytes; fails when no log is open.
  virtual HostStatus Write(const char* data, std::size_t size) = 0;
  /// Closes the file; closed afterwards anyway. Fails when none is open.
  virtual HostStatus Close() = 0;
};

// Everything the run sequence receives. Made by name (designated
// initialisers), so that a new service cannot slip into another's place.
struct Host {
  CommandLine& command_line;
  Regional& regional;
  Clock& clock;
  Console& console;
  FileSystem& fs;
  LogFile& log;
  ProgramImage& image;
};

// `host` with another command line: what a run sees once the options are
// read.
inline Host WithCommandLine(const Host& host, CommandLine& command_line) {
  return Host{.command_line = command_line,
              .regional = host.regional,
              .clock = host.clock,
              .console = host.console,
              .fs = host.fs,
              .log = host.log,
              .image = host.image};
}

}  // namespace fsw
