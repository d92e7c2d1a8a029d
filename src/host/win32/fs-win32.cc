// The Win32 file system: existence test, settings read, current directory
// (with the check of the links along its path), directory search and
// deletion, and the packing of a file's time. Every system call goes
// through the host's call table, with wide names and absolute "\\?\"
// paths; the job sees each listed name in the ANSI code page without best
// fit, and a deletion reaches the listed entry by its exact wide name.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <winioctl.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/calendar.h"
#include "host/folder_trust.h"
#include "host/link_walk.h"
#include "host/offset_cache.h"
#include "host/reparse_rule.h"
#include "host/win32/system-win32.h"
#include "host/win32/win32_calls.h"
#include "host/win32/win32_names.h"

namespace fsw {

namespace {

// A failure at `where`: the host's code and its text after the place.
HostStatus FailedAt(const Text& where, DWORD error) {
  return {static_cast<int>(error), where + ": " + SystemErrorText(error)};
}

// What the host's rules refuse, in words for the administrator.
HostStatus Refused(Text reason) { return {kRefusedCode, std::move(reason)}; }

// The host's search takes a name with any of its wildcards (its own "<",
// ">" and '"' as well as the masks' "*" and "?") as a pattern; such a name
// names no file.
bool IsSearchPattern(std::wstring_view name) {
  return name.find_first_of(L"*?<>\"") != std::wstring_view::npos;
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
  void Reset(HANDLE h) {
    if (h_ != INVALID_HANDLE_VALUE) win32.FindClose(h_);
    h_ = h;
  }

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

HourlyOffsetCache& Offsets() {
  static HourlyOffsetCache cache(&OffsetAt);
  return cache;
}

std::uint64_t TicksOf(const FILETIME& ft) {
  return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) |
         ft.dwLowDateTime;
}

Wide PathOf(HANDLE h) { return PathOfHandle(h); }

// The settings file is named after the job, in the folder the process
// started in, and opened by its exact wide name.
Wide SettingsPath(const Wide& current, const Text& name) {
  return current.empty() ? JobFilePath(name) : FullPathFrom(current, name);
}

// Errors that say the folder is not there to list: not found, a file in its
// place, or a name the host refuses as invalid, which no folder can have. A
// drive that is not ready, a network path that cannot be reached or a path
// too long for the host may still hold the folder and the names its masks
// protect: that is a listing that failed.
bool NoSuchFolder(DWORD error) {
  switch (error) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
      return true;
    default:
      return false;
  }
}

// The host puts a device's name ("CON", "CONIN$", "NUL", with or without a
// colon, in any folder) into its namespace of devices: no folder to list,
// so a mask's folder of that name protects nothing.
bool IsDevicePath(const Wide& full) {
  return full.compare(0, 4, L"\\\\.\\") == 0;
}

// A file time as a local instant the way PackLocalTime takes it: seconds of
// the local calendar since 1970 and the fraction below the second.
struct LocalInstant {
  std::int64_t seconds;
  std::int64_t nanoseconds;
};
LocalInstant LocalInstantOf(std::uint64_t utc_ticks) {
  const std::int64_t seconds =
      static_cast<std::int64_t>(utc_ticks / kTicksPerSecond);
  return {seconds - kEpochSeconds + Offsets().OffsetAt(seconds),
          static_cast<std::int64_t>(utc_ticks % kTicksPerSecond) * 100};
}

HANDLE FindFirst(const Wide& pattern, WIN32_FIND_DATAW* fd,
                 bool short_names = false) {
  // No short names unless asked (the host makes each one up), and larger
  // reads of the folder.
  return win32.FindFirstFileExW(
      pattern.c_str(), short_names ? FindExInfoStandard : FindExInfoBasic, fd,
      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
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
  if (!UsableName(name) || name.empty()) return false;
  const Wide full = SettingsPath(current_, name);
  // Looked at on the exact name: a '?' the job was handed for a character
  // of its own name is no wildcard there.
  if (full.empty() ||
      IsSearchPattern(full.substr(full.find_last_of(L"\\/") + 1)))
    return false;
  WIN32_FIND_DATAW fd;
  Search search(FindFirst(ExtendedPath(full), &fd));
  if (search.get() == INVALID_HANDLE_VALUE) return false;
  return (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Read sharing only: a writer that holds the file makes the open fail, and
// none can open it for writing while it is read.
HostStatus Win32FileSystem::ReadWholeFile(const Text& name, Text* bytes) {
  bytes->clear();
  const auto failed = [](DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
               ? HostStatus{kHeldCode, kOpenForWriting}
               : ErrorStatus(error);
  };
  if (!UsableName(name)) return failed(ERROR_INVALID_NAME);
  const Wide full = SettingsPath(current_, name);
  if (full.empty()) return failed(win32.GetLastError());
  Handle f{win32.CreateFileW(ExtendedPath(full).c_str(), GENERIC_READ,
                             FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) {
    const DWORD error = win32.GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? NotThereStatus()
               : failed(error);
  }
  LARGE_INTEGER size;
  if (!win32.GetFileSizeEx(f.h, &size)) return failed(win32.GetLastError());
  if (size.QuadPart < 0) return failed(ERROR_INVALID_DATA);
  // Half a settings file could drop masks: anything short of the whole
  // size is a failure.
  Text data(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    const std::size_t left = data.size() - got;
    const DWORD chunk =
        left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!win32.ReadFile(f.h, data.data() + got, chunk, &n, nullptr))
      return failed(win32.GetLastError());
    if (n == 0) return failed(ERROR_HANDLE_EOF);
    got += n;
  }
  *bytes = std::move(data);
  return {};
}

namespace {

// The owner of what a handle is open on, by its security descriptor; false
// when the host cannot say (no right to read it, a file system without
// owners).
bool OwnerOf(HANDLE h, EntryOwner* owner) {
  PSID sid = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (win32.GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &sid,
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

// Whether anyone but the folder's owner and the system's own accounts may
// add entries to the folder `h` is open on (a shared drop folder, where
// anyone may plant a link); true when the host cannot say.
bool OthersMayAdd(HANDLE h, const Text& own_sid) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (win32.GetSecurityInfo(
          h, SE_FILE_OBJECT,
          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
          nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return true;
  bool others = dacl == nullptr;  // no list at all: everyone may
  Text owner_id;
  char* text = nullptr;
  if (owner != nullptr && win32.ConvertSidToStringSidA(owner, &text)) {
    owner_id = text;
    win32.LocalFree(text);
  }
  constexpr DWORD kAdds =
      FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | GENERIC_WRITE | GENERIC_ALL;
  for (DWORD i = 0; !others && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!win32.GetAce(dacl, i, &ace)) {
      others = true;
      break;
    }
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE ||
        (header->AceFlags & INHERIT_ONLY_ACE) != 0)
      continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask & kAdds) == 0) continue;
    char* who = nullptr;
    if (!win32.ConvertSidToStringSidA(const_cast<DWORD*>(&allowed->SidStart),
                                      &who)) {
      others = true;
      break;
    }
    const Text id = who;
    win32.LocalFree(who);
    others = id != owner_id && id != own_sid && !TrustedOwnerSid(id);
  }
  win32.LocalFree(sd);
  return others;
}

// Whether the folder's listing shows `path` as a link: Wine opens a Unix
// link's target whatever the flags say, and only its listing shows the
// link (the reparse bit, tag 0).
bool ListedAsLink(const Wide& path) {
  WIN32_FIND_DATAW fd;
  Search search(FindFirst(ExtendedPath(path), &fd));
  return search.get() != INVALID_HANDLE_VALUE &&
         IsLinkEntry(fd.dwFileAttributes, fd.dwReserved0);
}

// Why a component could not be opened: not there for a plain "not found",
// else the system's error at it.
void FailedOpen(const Wide& path, HostStatus* why) {
  const DWORD error = win32.GetLastError();
  *why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
             ? NotThereStatus()
             : FailedAt(Spelled(path), error);
}

// Whether `path` reaches the very entry `h` is open on (the same volume and
// file index): kSame, kOther, or kUnknown when the host cannot say.
enum class Identity { kSame, kOther, kUnknown };
Identity SameEntry(HANDLE h, const Wide& path) {
  Handle now{win32.CreateFileW(
      ExtendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (now.h == INVALID_HANDLE_VALUE) return Identity::kUnknown;
  BY_HANDLE_FILE_INFORMATION a, b;
  if (!win32.GetFileInformationByHandle(h, &a) ||
      !win32.GetFileInformationByHandle(now.h, &b))
    return Identity::kUnknown;
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                 a.nFileIndexHigh == b.nFileIndexHigh &&
                 a.nFileIndexLow == b.nFileIndexLow
             ? Identity::kSame
             : Identity::kOther;
}

}  // namespace

// The walk's side of the host: each component opened as itself and held
// until the folder is entered, sharing reading and writing but not
// deletion, so no component checked can be renamed, removed or replaced
// before the entry; a link's text read from the link itself.
class Win32FileSystem::HeldSteps final : public WalkSteps {
 public:
  explicit HeldSteps(const Text& own_sid) : own_sid_(own_sid) {}
  HeldSteps(const HeldSteps&) = delete;
  HeldSteps& operator=(const HeldSteps&) = delete;
  ~HeldSteps() override {
    for (const auto& held : handles_) win32.CloseHandle(held.second);
  }

  std::size_t RootLength(const Wide& path) override {
    // A path the host takes for relative (no drive, no share) has none.
    const bool drive = path.size() >= 3 && path[1] == L':' &&
                       (path[2] == L'\\' || path[2] == L'/');
    const bool extended =
        path.size() >= 4 && path.compare(0, 4, L"\\\\?\\") == 0;
    const bool share = path.size() >= 2 &&
                       (path[0] == L'\\' || path[0] == L'/') &&
                       (path[1] == L'\\' || path[1] == L'/');
    if (!drive && !extended && !share) return 0;
    return fsw::RootLength(path);
  }

  HostStatus OpenStep(const Wide& path, StepFound* found) override {
    *found = StepFound();
    const HANDLE h = win32.CreateFileW(
        ExtendedPath(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FailedOpen(path);
    handles_.emplace_back(path, h);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!win32.GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag,
                                            sizeof tag))
      return FailedOpen(path);
    found->owner_known = OwnerOf(h, &found->owner);
    if (found->owner_known)
      found->owner.trusted =
          found->owner.trusted || found->owner.id == own_sid_;
    if (IsLinkEntry(tag.FileAttributes, tag.ReparseTag)) {
      found->kind = ReadTarget(h, found) ? StepFound::Kind::kLink
                                         : StepFound::Kind::kOpaqueLink;
      return {};
    }
    // Wine opens a Unix link's target whatever the flags say, and only the
    // folder's listing shows the link (the reparse bit, tag 0): its text
    // is nowhere to be had.
    if (ListedAsLink(path)) {
      found->kind = StepFound::Kind::kOpaqueLink;
      found->owner_known = false;
      return {};
    }
    found->kind = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                      ? StepFound::Kind::kFolder
                      : StepFound::Kind::kOther;
    return {};
  }

  // Asked of a folder the walk holds: its handle's security descriptor.
  bool FolderRights(const Wide& path, WalkFolder* folder) override {
    const HANDLE h = Held(path);
    if (h == INVALID_HANDLE_VALUE || !OwnerOf(h, &folder->owner)) return false;
    folder->owner.trusted =
        folder->owner.trusted || folder->owner.id == own_sid_;
    // Windows has no sticky folders: whoever may add an entry may have
    // placed the link.
    folder->others_write = OthersMayAdd(h, own_sid_);
    return true;
  }

  std::string Shown(const Wide& path) override { return Spelled(path); }

  HANDLE Held(const Wide& path) const {
    for (auto it = handles_.rbegin(); it != handles_.rend(); ++it)
      if (it->first == path) return it->second;
    return INVALID_HANDLE_VALUE;
  }

 private:
  static HostStatus FailedOpen(const Wide& path) {
    HostStatus why;
    fsw::FailedOpen(path, &why);
    return why;
  }

  // The link's own text, as the system would follow it.
  static bool ReadTarget(HANDLE h, StepFound* found) {
    std::string data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE, '\0');
    DWORD got = 0;
    if (!win32.DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0,
                               data.data(), static_cast<DWORD>(data.size()),
                               &got, nullptr))
      return false;
    data.resize(got);
    LinkTarget target;
    if (!ReadLinkTarget(data, &target)) return false;
    found->text = std::move(target.path);
    found->relative = target.relative;
    return true;
  }

  const Text& own_sid_;
  std::vector<std::pair<Wide, HANDLE>> handles_;
};

// The resolved path is walked from its root, every link followed by its
// own text and judged hop by hop (the system follows none), each component
// held until the folder is entered, so what was checked is what is entered.
bool Win32FileSystem::Walk(const Text& folder, HostStatus* why) {
  if (!UsableName(folder)) return false;
  Wide full = FullPathFrom(current_, folder);
  if (full.empty()) {
    *why = FailedAt(folder, win32.GetLastError());
    return false;
  }
  const std::size_t root = RootLength(full);
  while (full.size() > root && (full.back() == L'\\' || full.back() == L'/'))
    full.pop_back();
  HeldSteps held(OwnAccountSid());
  Wide reached;
  const HostStatus walked = WalkFollowingLinks(held, full, &reached);
  if (!walked.Done()) {
    *why = walked;
    return false;
  }
  const HANDLE last = held.Held(reached);
  if (last == INVALID_HANDLE_VALUE ||
      !win32.SetCurrentDirectoryW(ExtendedPath(reached).c_str())) {
    FailedOpen(reached, why);
    return false;
  }
  // The held handles keep a Windows process from renaming what was
  // checked; Wine does not refuse the rename of a folder, so the folder the
  // path now reaches must be the one checked, or the walk is refused.
  const Identity identity = SameEntry(last, reached);
  if (identity != Identity::kSame) {
    if (identity == Identity::kOther)
      *why = Refused("folder " + Spelled(reached) +
                     " was replaced while it was entered");
    else
      FailedOpen(reached, why);
    if (!current_.empty())
      win32.SetCurrentDirectoryW(ExtendedPath(current_).c_str());
    return false;
  }
  current_ = reached;
  // The entered folder's own path, for the deletions' check.
  folder_final_ = PathOf(last);
  folder_final_for_ = folder_final_.empty() ? Wide() : reached;
  return true;
}

// A refused link counts as a folder that cannot be entered.
HostStatus Win32FileSystem::ChangeDirectory(const Text& folder) {
  HostStatus status = NotThereStatus();
  if (Walk(folder, &status)) return {};
  return status;
}

// The SID of the account the job runs under, in its text form; empty when
// the host cannot say. Its own folders and links are as trusted as the
// system's: it could change them anyway.
const Text& Win32FileSystem::OwnAccountSid() {
  if (own_sid_known_) return own_sid_;
  own_sid_known_ = true;
  HANDLE token = nullptr;
  if (!win32.OpenProcessToken(win32.GetCurrentProcess(), TOKEN_QUERY, &token))
    return own_sid_;
  Handle t{token};
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD size = 0;
  if (!win32.GetTokenInformation(token, TokenUser, buffer, sizeof buffer,
                                 &size))
    return own_sid_;
  char* text = nullptr;
  if (win32.ConvertSidToStringSidA(
          reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
    own_sid_ = text;
    win32.LocalFree(text);
  }
  return own_sid_;
}

// Only plain files carry a time and a size: nothing else is ever aged. A
// listing of the current folder remembers the entry it handed out last as
// the host names it, for a deletion of it before the next step.
class Win32FileSystem::Listing final : public DirListing {
 public:
  // `listed` is null for another folder's listing.
  Listing(bool with_times, Listed* listed)
      : search_(INVALID_HANDLE_VALUE),
        with_times_(with_times),
        listed_(listed) {}
  ~Listing() override {
    if (listed_ != nullptr) listed_->valid = false;
  }

  // Starts the search with its first entry: ERROR_SUCCESS (with nothing to
  // list when the folder holds no entry at all) or the host's error.
  DWORD Open(const Wide& pattern) {
    // A listing of names only is the masks': they match short names too.
    search_.Reset(FindFirst(pattern, &fd_, !with_times_));
    if (search_.get() != INVALID_HANDLE_VALUE) return ERROR_SUCCESS;
    done_ = true;
    const DWORD error = win32.GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES
               ? ERROR_SUCCESS
               : error;
  }

  const DirEntry* Next(HostStatus* status) override {
    if (listed_ != nullptr) listed_->valid = false;
    if (!done_ && !first_ && !win32.FindNextFileW(search_.get(), &fd_)) {
      const DWORD e = win32.GetLastError();
      Stop(e == ERROR_NO_MORE_FILES ? HostStatus{} : ErrorStatus(e));
    }
    first_ = false;
    if (done_) {
      *status = status_;
      return nullptr;
    }
    const std::wstring_view wide(fd_.cFileName);
    // A name the job cannot be handed breaks the listing off, as any
    // entry the host cannot deliver.
    if (!AnsiFromWide(wide, &entry_.Name)) {
      const DWORD e = win32.GetLastError();
      Stop(ErrorStatus(e != 0 ? e : ERROR_NO_UNICODE_TRANSLATION));
      *status = status_;
      return nullptr;
    }
    // The tag field means something only on a reparse point; a link is
    // shown as an entry the sweep leaves alone.
    entry_.Attributes = ListedAttributes(fd_.dwFileAttributes, fd_.dwReserved0);
    entry_.PackedTime = 0;
    entry_.PastPackedRange = false;
    entry_.Size = 0;
    entry_.ShortName.clear();
    // A short name the job cannot be handed protects nothing more.
    if (!with_times_ && fd_.cAlternateFileName[0] != L'\0' &&
        !AnsiFromWide(fd_.cAlternateFileName, &entry_.ShortName))
      entry_.ShortName.clear();
    if (with_times_ && (entry_.Attributes & kNeverAgedAttributes) == 0) {
      const std::uint64_t ticks = TicksOf(fd_.ftLastWriteTime);
      entry_.PackedTime = PackedFileTime(ticks);
      entry_.PastPackedRange =
          entry_.PackedTime == kLastPackedTime && PastPackedFileTime(ticks);
      entry_.Size = (static_cast<std::uint64_t>(fd_.nFileSizeHigh) << 32) |
                    fd_.nFileSizeLow;
    }
    if (listed_ != nullptr) {
      listed_->valid = true;
      listed_->ansi = entry_.Name;
      listed_->wide.assign(wide);
      listed_->attributes = fd_.dwFileAttributes;
      listed_->reparse_tag = fd_.dwReserved0;
      listed_->write_ticks = TicksOf(fd_.ftLastWriteTime);
    }
    return &entry_;
  }

 private:
  void Stop(HostStatus status) {
    done_ = true;
    status_ = std::move(status);
  }

  Search search_;
  WIN32_FIND_DATAW fd_;
  bool with_times_;
  Listed* listed_;
  bool done_ = false;
  bool first_ = true;
  HostStatus status_;  // how the listing ended
  DirEntry entry_;
};

HostStatus Win32FileSystem::OpenListing(const Text& folder, bool with_times,
                                        std::unique_ptr<DirListing>* listing) {
  listing->reset();
  if (!UsableName(folder)) return NotThereStatus();
  const Wide dir = FullPathFrom(current_, folder);
  if (dir.empty()) {
    // A name the host refuses names no folder; a conversion that failed
    // says nothing of what is there.
    const DWORD error = win32.GetLastError();
    if (NoSuchFolder(error)) return NotThereStatus();
    return ErrorStatus(error != 0 ? error : ERROR_GEN_FAILURE);
  }
  auto made = std::make_unique<Listing>(with_times,
                                        folder.empty() ? &listed_ : nullptr);
  const DWORD error = made->Open(ExtendedPath(JoinPath(dir, L"*")));
  if (error != ERROR_SUCCESS)
    return NoSuchFolder(error) || IsDevicePath(dir) ? NotThereStatus()
                                                    : ErrorStatus(error);
  *listing = std::move(made);
  return {};
}

// The entry of the current folder that an ANSI name stands for, looked up
// as the listing would show it; false when there is none or the name is no
// bare name.
bool Win32FileSystem::LookUp(const Text& name, Listed* found) {
  if (!UsableName(name) || name.empty()) return false;
  const Wide wide = WideFromAnsi(name);
  if (!IsBareName(wide)) return false;
  const Wide folder = CurrentFolder();
  if (folder.empty()) return false;
  WIN32_FIND_DATAW fd;
  Search search(FindFirst(ExtendedPath(JoinPath(folder, wide)), &fd));
  if (search.get() == INVALID_HANDLE_VALUE) return false;
  found->wide = fd.cFileName;
  found->attributes = fd.dwFileAttributes;
  found->reparse_tag = fd.dwReserved0;
  found->write_ticks = TicksOf(fd.ftLastWriteTime);
  found->valid = true;
  return true;
}

// Opens the entry `name` of the current folder as the deletion does and
// makes every check of it: its handle, or INVALID_HANDLE_VALUE when a check
// fails, and then `status` says why: that the entry is no longer the one
// listed (refused), or the system's error; kNotThere when the entry is gone
// already (another run took it), which is nothing gone wrong.
void* Win32FileSystem::OpenChecked(const Text& name, HostStatus& status) {
  status = NotThereStatus();
  const auto refused = [&status](const char* why) {
    status = Refused(why);
    return INVALID_HANDLE_VALUE;
  };
  const auto changed = [&refused] {
    return refused("no longer the plain file that was listed");
  };
  // Wine opens a Unix link's target whatever the flags say: the handle then
  // shows another file than the folder's own entry.
  const auto link = [&refused] {
    return refused("a link, which is never deleted");
  };
  const auto failed = [&status](DWORD error) {
    status = ErrorStatus(error);
    return INVALID_HANDLE_VALUE;
  };
  Listed looked_up;
  const Listed* entry = &listed_;
  if (!listed_.valid || listed_.ansi != name) {
    if (!LookUp(name, &looked_up)) return INVALID_HANDLE_VALUE;
    entry = &looked_up;
  }
  // A name with a character Windows reserves (Wine shows a Unix file's so)
  // cannot be opened as itself.
  if (!IsBareName(entry->wide)) return refused("a name the host cannot open");
  if ((entry->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return changed();
  if (IsLinkEntry(entry->attributes, entry->reparse_tag)) return link();
  const Wide folder = CurrentFolder();
  if (folder.empty()) return failed(win32.GetLastError());
  // No delete sharing: while this handle holds the file, another run that
  // means to delete it is refused, so a file goes, and is counted, once.
  deleted_path_ = JoinPath(folder, entry->wide);
  Handle f{win32.CreateFileW(
      ExtendedPath(deleted_path_).c_str(), DELETE | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) {
    const DWORD error = win32.GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return INVALID_HANDLE_VALUE;
    // The job's own log, which the log keeps from being deleted, is not
    // there to take.
    if (error == ERROR_SHARING_VIOLATION) {
      const Wide& folder_path = FolderPath(folder);
      if (!folder_path.empty() &&
          IsOpenLogPath(JoinPath(folder_path, entry->wide)))
        return INVALID_HANDLE_VALUE;
    }
    return failed(error);
  }
  FILE_BASIC_INFO basic{};
  if (!win32.GetFileInformationByHandleEx(f.h, FileBasicInfo, &basic,
                                          sizeof basic))
    return failed(win32.GetLastError());
  // Wine lists a dot-named file as hidden but does not say so on its
  // handle; for such a name that bit tells no entry from another.
  const DWORD compared = entry->wide[0] == L'.'
                             ? ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN)
                             : ~static_cast<DWORD>(0);
  if ((basic.FileAttributes & compared) != (entry->attributes & compared) ||
      static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart) !=
          entry->write_ticks)
    return changed();
  // Any reparse point of a link's kind, tag 0 (Wine's Unix link) included.
  if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!win32.GetFileInformationByHandleEx(f.h, FileAttributeTagInfo, &tag,
                                            sizeof tag))
      return failed(win32.GetLastError());
    if (IsLinkEntry(tag.FileAttributes, tag.ReparseTag)) return link();
  }
  // Wine shows a FIFO, a socket or a device node as a plain file; what is
  // open must be a file on a disk.
  if (win32.GetFileType(f.h) != FILE_TYPE_DISK) return changed();
  const Wide& folder_path = FolderPath(folder);
  if (folder_path.empty()) return failed(win32.GetLastError());
  if (PathOf(f.h) != JoinPath(folder_path, entry->wide)) return link();
  const HANDLE checked = f.h;
  f.h = INVALID_HANDLE_VALUE;
  return checked;
}

// Errors that say the system has no disposition of POSIX semantics (an
// older Windows, a file system without it), as against one that refused it.
// Its class, which the headers name only for Windows 10 builds on.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
bool NoPosixDisposition(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_NOT_SUPPORTED || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// What goes is what was judged: the entry is opened by its exact wide name
// as itself (a link is not followed where the host can help it) and
// deleted through that same handle, after the handle shows the entry
// listed: the same attributes and last-write time, no directory, no link,
// a file on a disk, and the folder's own entry of that name (Wine follows
// a Unix link whatever the flags say, and shows it as a plain file).
// A deletion is done only once the entry is gone: the name leaves the
// folder only when the handle is closed, and Wine drops an unlink that the
// folder's rights refuse there without a word, so after the close the
// name must lead to the file that was opened no longer.
HostStatus Win32FileSystem::RemoveFile(const Text& name) {
  HostStatus status;
  Handle f{OpenChecked(name, status)};
  if (f.h == INVALID_HANDLE_VALUE) return status;
  // The folder's rights decide whether the unlink at the close takes:
  // once one deletion in this folder was seen to, the rest are taken as
  // done. A look costs Wine a scan of the whole folder when the name is
  // gone (it seeks the name in every letter case), and the file's index
  // a query of the volume: after every deletion they would make the
  // sweep several times slower.
  const Wide folder = CurrentFolder();
  const bool look = seen_gone_in_.empty() || seen_gone_in_ != folder;
  BY_HANDLE_FILE_INFORMATION opened{};
  if (look && !win32.GetFileInformationByHandle(f.h, &opened))
    return ErrorStatus(win32.GetLastError());
  FILE_DISPOSITION_INFO_EX posix{FILE_DISPOSITION_FLAG_DELETE |
                                 FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
  // A system without that disposition is asked once: every call is a
  // request to Wine's server.
  if (!posix_disposition_ ||
      !win32.SetFileInformationByHandle(f.h, kDispositionInfoEx, &posix,
                                        sizeof posix)) {
    const DWORD error =
        posix_disposition_ ? win32.GetLastError() : ERROR_NOT_SUPPORTED;
    if (!NoPosixDisposition(error)) return ErrorStatus(error);
    posix_disposition_ = false;
    FILE_DISPOSITION_INFO disposition{TRUE};  // its one member: delete
    if (!win32.SetFileInformationByHandle(f.h, FileDispositionInfo,
                                          &disposition, sizeof disposition))
      return ErrorStatus(win32.GetLastError());
  }
  // The handle is gone whatever the close reports.
  const HANDLE h = f.h;
  f.h = INVALID_HANDLE_VALUE;
  win32.CloseHandle(h);
  if (!look) return {};
  HostStatus gone = StillThere(deleted_path_, opened);
  if (gone.Done()) seen_gone_in_ = folder;
  return gone;
}

// A failure only when the name still leads to the very file deleted: a
// name that leads nowhere or to another file (put there since) is done,
// and so is one the host will not open now, a deletion still pending
// (another process holds the file open, and the name goes when it lets
// go) or a look that failed: the file may well be gone, and a file gone
// must be logged.
HostStatus Win32FileSystem::StillThere(const Wide& path,
                                       const BY_HANDLE_FILE_INFORMATION& was) {
  Handle now{win32.CreateFileW(
      ExtendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
  BY_HANDLE_FILE_INFORMATION is;
  if (now.h == INVALID_HANDLE_VALUE ||
      !win32.GetFileInformationByHandle(now.h, &is))
    return {};
  if (is.dwVolumeSerialNumber == was.dwVolumeSerialNumber &&
      is.nFileIndexHigh == was.nFileIndexHigh &&
      is.nFileIndexLow == was.nFileIndexLow)
    return {static_cast<int>(ERROR_ACCESS_DENIED),
            "still there after its deletion: " +
                SystemErrorText(ERROR_ACCESS_DENIED)};
  return {};
}

// As the host would take the name from the folder entered last; the name
// as written when it cannot be put into a full path.
Text Win32FileSystem::ResolvedPath(const Text& name) {
  if (!UsableName(name)) return name;
  const Wide full = FullPathFrom(current_, name);
  if (full.empty()) return name;
  return Spelled(full);
}

// The same open and checks; the handle is closed without deleting.
bool Win32FileSystem::WouldDelete(const Text& name) {
  HostStatus status;
  Handle f{OpenChecked(name, status)};
  return f.h != INVALID_HANDLE_VALUE;
}

// The volume's free space as the job's account may fill it (its quota
// included); the volume keeps no count of free entries the job could ask
// for. The folder is opened to read its ACL, as the walk reads those of
// the folders on its way.
HostStatus Win32FileSystem::MeasureFolder(FolderRoom* room) {
  const Wide folder = CurrentFolder();
  // The call takes a folder's name with its trailing separator.
  Wide named = ExtendedPath(folder);
  if (named.empty() || named.back() != L'\\') named += L'\\';
  ULARGE_INTEGER available, total, free;
  if (!win32.GetDiskFreeSpaceExW(named.c_str(), &available, &total, &free))
    return FailedAt(Spelled(folder), win32.GetLastError());
  Handle dir{win32.CreateFileW(
      ExtendedPath(folder).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (dir.h == INVALID_HANDLE_VALUE)
    return FailedAt(Spelled(folder), win32.GetLastError());
  room->free_bytes = available.QuadPart;
  room->free_files = 0;
  room->files_counted = false;
  room->others_write = OthersMayAdd(dir.h, OwnAccountSid());
  return {};
}

// The folder entered last, or the process's own before any entry.
Wide Win32FileSystem::CurrentFolder() {
  return current_.empty() ? ProcessFolder() : current_;
}

// Looked up again only for another folder than the last.
const Wide& Win32FileSystem::FolderPath(const Wide& folder) {
  if (folder != folder_final_for_ || folder_final_.empty()) {
    folder_final_for_.clear();
    Handle dir{win32.CreateFileW(
        ExtendedPath(folder).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    folder_final_ = dir.h == INVALID_HANDLE_VALUE ? Wide() : PathOf(dir.h);
    if (!folder_final_.empty()) folder_final_for_ = folder;
  }
  return folder_final_;
}

// The run record. The folder is walked to as the target folder is, then
// judged itself and held without delete sharing while the file is made in
// it, so it cannot be renamed away meanwhile; the file is made with
// CREATE_NEW and never through a reparse point, and renamed over the old.
HostStatus Win32FileSystem::ReplaceFileIn(const Text& folder, const Text& name,
                                          const Text& bytes) {
  HostStatus status = NotThereStatus();
  if (!Walk(folder, &status)) return status;
  Handle here{win32.CreateFileW(
      ExtendedPath(current_).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
  if (here.h == INVALID_HANDLE_VALUE)
    return FailedAt(folder, win32.GetLastError());
  EntryOwner owner;
  if (!OwnerOf(here.h, &owner))
    return Refused("the owner of folder " + folder + " cannot be read");
  if (!owner.trusted && owner.id != OwnAccountSid())
    return Refused("folder " + folder + " is of " + owner.id +
                   ", not of the system or of the job's account");
  if (OthersMayAdd(here.h, OwnAccountSid()))
    return Refused("folder " + folder + " may be written by others");
  const Wide final_path = JoinPath(current_, WideFromAnsi(name));
  const Wide temporary = JoinPath(
      current_, WideFromAnsi("." + name + ".tmp" +
                             std::to_string(win32.GetCurrentProcessId())));
  const auto create = [&] {
    return win32.CreateFileW(
        ExtendedPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  };
  Handle file{create()};
  if (file.h == INVALID_HANDLE_VALUE &&
      win32.GetLastError() == ERROR_FILE_EXISTS &&
      win32.DeleteFileW(ExtendedPath(temporary).c_str()))
    file.h = create();
  if (file.h == INVALID_HANDLE_VALUE) return ErrorStatus(win32.GetLastError());
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  DWORD error = 0;
  while (size > 0 && error == 0) {
    DWORD done = 0;
    if (!win32.WriteFile(file.h, data, static_cast<DWORD>(size), &done,
                         nullptr))
      error = win32.GetLastError();
    else if (done == 0)
      error = ERROR_WRITE_FAULT;
    data += done;
    size -= done;
  }
  if (error == 0 && !win32.FlushFileBuffers(file.h))
    error = win32.GetLastError();
  win32.CloseHandle(file.h);
  file.h = INVALID_HANDLE_VALUE;
  if (error == 0 &&
      !win32.MoveFileExW(ExtendedPath(temporary).c_str(),
                         ExtendedPath(final_path).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    error = win32.GetLastError();
  if (error == 0) return {};
  win32.DeleteFileW(ExtendedPath(temporary).c_str());
  return ErrorStatus(error);
}

}  // namespace fsw
