// The Win32 file system: existence test, settings read, current directory
// (with the check of the links along its path), directory search and
// deletion, and the packing of a file's time. Every system call goes
// through the host's call table.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#undef DeleteFile

#include <cstdint>
#include <vector>

#include "base/packed_time.h"
#include "host/folder_trust.h"
#include "host/reparse_rule.h"
#include "host/system-win32.h"
#include "host/win32_calls.h"

namespace fsw {

namespace {

// A name with a NUL byte would silently stand for a shorter one.
bool Usable(const Text& name) { return name.find('\0') == Text::npos; }

// Wildcards (the host's own "<", ">" and '"' included) make a search
// pattern of a name; such a name names no file.
bool HasWildcard(const Text& name) {
  return name.find_first_of("*?<>\"") != Text::npos;
}

class Search {
 public:
  explicit Search(HANDLE h) : h_(h) {}
  ~Search() {
    if (h_ != INVALID_HANDLE_VALUE) win32.FindClose(h_);
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) win32.CloseHandle(h);
  }
};

constexpr std::uint64_t kTicksPerSecond = 10000000;
// Seconds from 1601-01-01 (the host's file-time origin) to 1970-01-01.
constexpr std::int64_t kEpochSeconds = 11644473600;

std::int64_t SecondsOf(const SYSTEMTIME& st) {
  return DaysSinceEpoch(st.wYear, st.wMonth, st.wDay) * 86400 +
         st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
}

// Seconds east of UTC at a UTC instant, by the zone's rules for that date;
// 0 where the host cannot say (times far outside the calendar it knows).
std::int64_t OffsetAt(std::int64_t utc_seconds_1601) {
  const std::uint64_t ticks =
      static_cast<std::uint64_t>(utc_seconds_1601) * kTicksPerSecond;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME utc, local;
  if (!win32.FileTimeToSystemTime(&ft, &utc)) return 0;
  if (!win32.SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return 0;
  return SecondsOf(local) - SecondsOf(utc);
}

// Offsets looked up once per hour of UTC time rather than once per file. An
// hour whose two ends share an offset holds no transition, so every instant
// in it has that offset; an hour with one is looked up per instant.
class OffsetCache {
 public:
  std::int64_t At(std::int64_t utc_seconds_1601) {
    if (slots_.empty()) slots_.resize(kSlots);
    const std::int64_t hour = utc_seconds_1601 / 3600;
    Slot& slot = slots_[static_cast<std::uint64_t>(hour) % kSlots];
    if (slot.hour != hour) {
      slot.hour = hour;
      slot.offset = OffsetAt(hour * 3600);
      slot.uniform = OffsetAt(hour * 3600 + 3599) == slot.offset;
    }
    return slot.uniform ? slot.offset : OffsetAt(utc_seconds_1601);
  }

 private:
  static constexpr std::size_t kSlots = 4096;
  struct Slot {
    std::int64_t hour = -1;
    std::int64_t offset = 0;
    bool uniform = false;
  };
  std::vector<Slot> slots_;
};

OffsetCache& Offsets() {
  static OffsetCache cache;
  return cache;
}

std::uint64_t TicksOf(const FILETIME& ft) {
  return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// A name that names an entry of the current directory and nothing else: no
// folder part, no drive, no stream, no wildcard.
bool BareName(const Text& name) {
  return !name.empty() && Usable(name) && !HasWildcard(name) &&
         name.find_first_of("\\/:") == Text::npos && name != "." && name != "..";
}

// The full path the host gives for what a handle is open on, normalised,
// with its drive letter; empty when the host gives none.
Text FinalPathOf(HANDLE h) {
  Text path(MAX_PATH, '\0');
  for (int tries = 0; tries < 3; ++tries) {
    const DWORD n = win32.GetFinalPathNameByHandleA(
        h, path.data(), static_cast<DWORD>(path.size()),
        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return Text();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n + 1);  // too small: n is the size it needs
  }
  return Text();
}

// Errors that say the folder is not there to list. A drive that is not
// ready or a network path that cannot be reached may still hold the folder
// and the names its masks protect: that is a listing that failed.
bool NoSuchFolder(DWORD error) {
  switch (error) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_FILENAME_EXCED_RANGE:
      return true;
    default:
      return false;
  }
}

// A file time as a local instant the way PackLocalTime takes it: seconds of
// the local calendar since 1970 and the fraction below the second.
struct LocalInstant {
  std::int64_t seconds;
  std::int64_t nanoseconds;
};
LocalInstant LocalInstantOf(std::uint64_t utc_ticks) {
  const std::int64_t seconds = static_cast<std::int64_t>(utc_ticks / kTicksPerSecond);
  return {seconds - kEpochSeconds + Offsets().At(seconds),
          static_cast<std::int64_t>(utc_ticks % kTicksPerSecond) * 100};
}

}  // namespace

// The fraction below the second is kept, so a file a hair after an even
// second packs as the step after it, never as the one before.
std::uint32_t PackedFileTime(std::uint64_t utc_ticks) {
  const LocalInstant at = LocalInstantOf(utc_ticks);
  return PackLocalTime(at.seconds, at.nanoseconds);
}

bool PastPackedFileTime(std::uint64_t utc_ticks) {
  const LocalInstant at = LocalInstantOf(utc_ticks);
  return IsPastPackedRange(at.seconds, at.nanoseconds);
}

// Any time is accepted: a file dated before 1980 is still there.
bool Win32FileSystem::FileExists(const Text& name) {
  if (!Usable(name) || HasWildcard(name) || name.empty()) return false;
  WIN32_FIND_DATAA fd;
  Search search(win32.FindFirstFileA(name.c_str(), &fd));
  if (search.get() == INVALID_HANDLE_VALUE) return false;
  return (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Read sharing only: a writer that holds the file makes the open fail, and
// none can open it for writing while it is read.
ReadResult Win32FileSystem::ReadWholeFile(const Text& name, Text* bytes) {
  bytes->clear();
  if (!Usable(name)) return ReadResult::kFailed;
  Handle f{win32.CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) {
    const DWORD error = win32.GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? ReadResult::kMissing
               : ReadResult::kFailed;
  }
  LARGE_INTEGER size;
  if (!win32.GetFileSizeEx(f.h, &size) || size.QuadPart < 0) return ReadResult::kFailed;
  // Half a settings file could drop masks: anything short of the whole
  // size is a failure.
  Text data(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    const std::size_t left = data.size() - got;
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!win32.ReadFile(f.h, data.data() + got, chunk, &n, nullptr) || n == 0)
      return ReadResult::kFailed;
    got += n;
  }
  *bytes = std::move(data);
  return ReadResult::kRead;
}

namespace {

// The owner of a folder or link by its security descriptor; false when the
// host cannot say (no right to read it, a file system without owners).
bool OwnerOf(const Text& path, DWORD flags, EntryOwner* owner) {
  Handle h{win32.CreateFileA(path.c_str(), READ_CONTROL,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags,
                       nullptr)};
  if (h.h == INVALID_HANDLE_VALUE) return false;
  PSID sid = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (win32.GetSecurityInfo(h.h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &sid,
                      nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return false;
  char* text = nullptr;
  const bool named = sid != nullptr && win32.ConvertSidToStringSidA(sid, &text);
  if (named) {
    owner->id = text;
    owner->trusted = TrustedOwnerSid(owner->id);
    win32.LocalFree(text);
  }
  win32.LocalFree(sd);
  return named;
}

// Where the path's first component begins: after "C:\", or after the
// share of "\\server\share\" (and of the "\\?\" forms).
std::size_t RootLength(const Text& full) {
  if (full.size() >= 2 && full[0] == '\\' && full[1] == '\\') {
    std::size_t at = 2;
    for (int parts = 0; parts < 2 && at != Text::npos; ++parts)
      at = full.find('\\', at + 1);
    return at == Text::npos ? full.size() : at + 1;
  }
  return full.size() >= 3 ? 3 : full.size();
}

// False when a junction or symbolic link along `folder` leads where its own
// owner may not step (a link of an untrusted owner leads only to that
// owner's folders), or stands in a folder of an untrusted owner who does not
// own it, or when the owners around such a link cannot be read (a user may
// deny the job the right to read them), or when a part of the path cannot
// be looked at (a folder that is not there could not be entered anyway).
// A refused link is named in `why`. The system resolves "..", drive-relative
// names and the current directory first, as the entry itself will. A path
// with no link along it is entered as before.
bool LinksAlongAreSafe(const Text& folder, Text* why) {
  char buffer[MAX_PATH * 4];
  const DWORD n = win32.GetFullPathNameA(folder.c_str(), sizeof buffer, buffer, nullptr);
  // A path whose links cannot be looked at is not entered: the walk's
  // check never gives way to an error.
  if (n == 0 || n >= sizeof buffer) return false;
  const Text full(buffer, n);
  for (std::size_t at = RootLength(full); at < full.size();) {
    std::size_t end = full.find('\\', at);
    if (end == Text::npos) end = full.size();
    const Text step = full.substr(0, end);
    at = end + 1;
    const DWORD attributes = win32.GetFileAttributesA(step.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) continue;
    WIN32_FIND_DATAA found;
    Search search(win32.FindFirstFileA(step.c_str(), &found));
    if (search.get() == INVALID_HANDLE_VALUE) return false;
    // Other reparse points (deduplicated, cloud placeholders) redirect
    // nothing; their owners need not be read.
    if (!IsNameSurrogate(found.dwReserved0)) continue;
    const std::size_t cut = step.find_last_of('\\');
    const Text parent = step.substr(0, cut + 1 <= RootLength(full) ? cut + 1 : cut);
    WalkFolder from;
    EntryOwner link, target;
    if (!OwnerOf(parent, 0, &from.owner) ||
        !OwnerOf(step, FILE_FLAG_OPEN_REPARSE_POINT, &link) ||
        !OwnerOf(step, 0, &target)) {
      *why = "the owners around link " + step + " cannot be read";
      return false;
    }
    if (!SafeReparseStep(from, found.dwReserved0, link, target)) {
      *why = SafeStep(from.owner, link)
                 ? "link " + step + " of " + link.id + " leads to a folder of " + target.id
                 : "link " + step + " of " + link.id + " stands in a folder of " +
                       from.owner.id;
      return false;
    }
  }
  return true;
}

}  // namespace

// A refused link counts as a folder that cannot be entered.
bool Win32FileSystem::ChangeDirectory(const Text& folder, Text* why) {
  why->clear();
  return Usable(folder) && LinksAlongAreSafe(folder, why) &&
         win32.SetCurrentDirectoryA(folder.c_str()) != 0;
}

// Only plain files carry a time and a size: nothing else is ever aged.
int Win32FileSystem::ListDirectory(const Text& folder, bool with_times,
                                   const EntryVisitor& visit) {
  if (!Usable(folder)) return kNoSuchFolder;
  const Text pattern = folder + "*";
  WIN32_FIND_DATAA fd;
  Search search(win32.FindFirstFileA(pattern.c_str(), &fd));
  if (search.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = win32.GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES)
      return kListed;  // a folder with no entry at all
    if (NoSuchFolder(error)) return kNoSuchFolder;
    return static_cast<int>(error);
  }
  DirEntry entry;
  for (;;) {
    entry.Name.assign(fd.cFileName);
    // The tag field means something only on a reparse point; a link is
    // shown as an entry the sweep leaves alone.
    entry.Attributes = ListedAttributes(fd.dwFileAttributes, fd.dwReserved0);
    entry.PackedTime = 0;
    entry.PastPackedRange = false;
    entry.Size = 0;
    if (with_times && (entry.Attributes & 0x1F) == 0) {
      const std::uint64_t ticks = TicksOf(fd.ftLastWriteTime);
      entry.PackedTime = PackedFileTime(ticks);
      entry.PastPackedRange =
          entry.PackedTime == kLastPackedTime && PastPackedFileTime(ticks);
      entry.Size = (static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) |
                   fd.nFileSizeLow;
    }
    visit(entry);
    if (!win32.FindNextFileA(search.get(), &fd)) {
      const DWORD error = win32.GetLastError();
      return error == ERROR_NO_MORE_FILES ? kListed : static_cast<int>(error);
    }
  }
}

// What goes is what was checked: the entry is opened as itself (a link is
// not followed where the host can help it), refused when it is a directory,
// a link or no file on a disk, or when the handle is not the folder's own entry of that name
// (Wine follows a Unix link whatever the flags say, and shows it as a plain
// file), and deleted through that same handle.
bool Win32FileSystem::DeleteFile(const Text& name) {
  if (!BareName(name)) return false;
  Text folder;
  if (!CurrentFolderPath(&folder)) return false;
  // No delete sharing: while this handle holds the file, another run that
  // means to delete it is refused, so a file goes, and is counted, once.
  Handle f{win32.CreateFileA(name.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return false;
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!win32.GetFileInformationByHandleEx(f.h, FileAttributeTagInfo, &info,
                                          sizeof info))
    return false;
  if ((info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      IsLinkEntry(info.FileAttributes, info.ReparseTag))
    return false;
  // Wine shows a FIFO, a socket or a device node as a plain file; what is
  // open must be a file on a disk.
  if (win32.GetFileType(f.h) != FILE_TYPE_DISK) return false;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  if (FinalPathOf(f.h) != folder + name) return false;
  FILE_DISPOSITION_INFO disposition{TRUE};  // its one member: delete
  return win32.SetFileInformationByHandle(f.h, FileDispositionInfo,
                                          &disposition, sizeof disposition) != 0;
}

// Looked up again only when the current directory's text has changed.
bool Win32FileSystem::CurrentFolderPath(Text* path) {
  Text current(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = win32.GetCurrentDirectoryA(static_cast<DWORD>(current.size()),
                                               current.data());
    if (n == 0) return false;
    if (n < current.size()) {
      current.resize(n);
      break;
    }
    current.resize(n);  // n counts the terminating NUL here
  }
  if (current != folder_key_ || folder_path_.empty()) {
    folder_key_.clear();
    Handle dir{win32.CreateFileA(".", FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                 nullptr)};
    if (dir.h == INVALID_HANDLE_VALUE) return false;
    folder_path_ = FinalPathOf(dir.h);
    if (folder_path_.empty()) return false;
    folder_key_ = std::move(current);
  }
  *path = folder_path_;
  return true;
}

}  // namespace fsw
