// The POSIX file system: existence test, settings read, the walk into the
// target folder, directory listing and deletion.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/calendar.h"
#include "host/error_codes.h"
#include "host/folder_trust.h"
#include "host/posix/kernel.h"
#include "host/posix/system-posix.h"

namespace fsw {

namespace {

// A descriptor closed when it goes out of scope; -1 for none.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.Release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = other.Release();
    }
    return *this;
  }
  ~OwnedFd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

bool IsDotName(const char* name) { return name[0] == '.'; }

std::uint32_t AttributesOfMode(mode_t mode, const char* name) {
  std::uint32_t a = 0;
  if (S_ISDIR(mode)) {
    a |= kAttrDirectory;
  } else if (S_ISREG(mode)) {
    a |= kAttrArchive;
  } else {
    a |= kAttrSystem;
  }
  if ((mode & S_IWUSR) == 0) a |= kAttrReadOnly;
  if (IsDotName(name)) a |= kAttrHidden;
  return a;
}

// What the entry type alone says; 0 when the type is unknown.
std::uint32_t AttributesOfType(unsigned char type, const char* name) {
  std::uint32_t a = 0;
  switch (type) {
    case DT_DIR:
      a = kAttrDirectory;
      break;
    case DT_REG:
      a = kAttrArchive;
      break;
    case DT_UNKNOWN:
      break;
    default:
      a = kAttrSystem;
      break;
  }
  if (IsDotName(name)) a |= kAttrHidden;
  return a;
}

bool IsSelfOrParent(const char* name) {
  return name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

// stat follows a link, so a link to a file counts and a broken one does not.
// Any time is accepted: a file dated before 1980 is still there.
bool PosixFileSystem::FileExists(const Text& name) {
  if (!UsableName(name)) return false;
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

namespace {

// Whether the settings file may be read: no other process has it open for
// writing. A read lease is refused exactly then, and no reader
// can stand in its way; holding it keeps writers out while the file is
// read (a writer's open waits for its release, or fails when it is
// non-blocking). Where no lease can be had (the file of another owner for
// a job that is not root, a file system or kind of file without leases),
// a shared lock stands in: it keeps out a writer that holds the file
// locked, though a reader's exclusive lock then stops the run too.
enum class WriterTest { kLeased, kLocked, kWriterFound };

WriterTest TestForWriter(int fd) {
  switch (TakeReadLease(fd)) {
    case ReadLease::kTaken:
      return WriterTest::kLeased;
    case ReadLease::kWriterFound:
      return WriterTest::kWriterFound;
    case ReadLease::kNone:
      break;
  }
  if (RetryOnInterrupt([&] { return flock(fd, LOCK_SH | LOCK_NB); }) != 0)
    return WriterTest::kWriterFound;
  return WriterTest::kLocked;
}

bool ReadAll(int fd, Text* bytes) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < 0) return false;
  // Half a settings file could drop masks: anything short of the whole
  // size is a failure.
  Text data(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    const ssize_t n = read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  *bytes = std::move(data);
  return true;
}

}  // namespace

// Non-blocking, so a FIFO at the name reads as empty instead of waiting for
// a writer.
HostStatus PosixFileSystem::ReadWholeFile(const Text& name, Text* bytes) {
  bytes->clear();
  if (!UsableName(name)) return ErrorStatus(EINVAL);
  const LeaseSignalIgnored quiet;
  const OwnedFd f(RetryOnInterrupt(
      [&] { return open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }));
  if (f.get() < 0) {
    if (errno == ENOENT) return NotThereStatus();
    return ErrorStatus(errno);
  }
  const WriterTest test = TestForWriter(f.get());
  if (test == WriterTest::kWriterFound) return {kHeldCode, kOpenForWriting};
  errno = 0;
  const bool read = ReadAll(f.get(), bytes);
  // Given back before the signal is heeded again; closing would give it
  // back as well, should this fail.
  const int read_error = errno;
  if (test == WriterTest::kLeased) GiveBackReadLease(f.get());
  if (read) return {};
  bytes->clear();
  // A read that ended early sets no error: the file shrank under it.
  if (read_error != 0) return ErrorStatus(read_error);
  return {HostErrorCode(EIO), "shorter than its size"};
}

namespace {

// As many links as the kernel itself follows in one name.
constexpr int kMaxLinks = 40;

constexpr int kStepFlags = kPathOnlyFlag | O_NOFOLLOW | O_CLOEXEC;

// Root's folders are trusted, and so are those of the user the job runs
// as: a user's own links can lead the job nowhere that user could not go
// anyway, so a job run by a user may step out of its own folders.
EntryOwner OwnerOf(const struct stat& st) {
  return {std::to_string(st.st_uid), st.st_uid == 0 || st.st_uid == geteuid()};
}

// The folder the walk stands in, `fd` open on it, as the link rule sees
// it. An ACL that cannot be read counts as letting others write.
WalkFolder FolderOf(int fd, const struct stat& st) {
  AccessAcl acl;
  const bool others = !ReadAccessAcl(fd, &acl) ||
                      OthersMayWrite(st.st_mode, acl, st.st_uid, geteuid());
  return {OwnerOf(st), others};
}

std::string UidText(const EntryOwner& owner) { return "uid " + owner.id; }

// One item of what is left to walk: a name to step to. The first step out
// of a link is judged as a step out of a folder of the link's owner, so it
// carries that owner and the link's path for the reason of a refusal.
struct WalkItem {
  std::string name;
  bool after_link = false;
  EntryOwner link_owner;
  std::string link_path;
};

// Puts the components of `path` on top of the stack, the first on top;
// empty components (a doubled or trailing slash) are no steps. The first
// one is marked as the first step out of a link when `link` is given.
void PushComponents(const std::string& path, std::vector<WalkItem>* todo,
                    const WalkItem* link = nullptr) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  for (std::size_t i = parts.size(); i-- > 0;) {
    WalkItem item{std::move(parts[i]), false, {}, {}};
    if (i == 0 && link != nullptr) {
      item.after_link = true;
      item.link_owner = link->link_owner;
      item.link_path = link->link_path;
    }
    todo->push_back(std::move(item));
  }
}

// A folder to stand in, opened for nothing but as a base of further steps.
bool OpenBase(const char* name, OwnedFd* fd, struct stat* st) {
  *fd = OwnedFd(RetryOnInterrupt(
      [&] { return open(name, kPathOnlyFlag | O_DIRECTORY | O_CLOEXEC); }));
  return fd->get() >= 0 && fstat(fd->get(), st) == 0;
}

// The text of the link that `fd` (opened on the link itself) stands for.
bool ReadLinkText(int fd, const struct stat& st, std::string* text) {
  std::size_t room =
      st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256;
  for (;;) {
    text->assign(room, '\0');
    const ssize_t n = ReadLinkAt(fd, text->data(), room);
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < room) {
      text->resize(static_cast<std::size_t>(n));
      if (text->empty()) errno = ENOENT;  // an empty link names nothing
      return !text->empty();
    }
    room *= 2;  // the link grew since it was looked at
  }
}

// The path of a step as the walk took it, for the administrator.
std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Where the walk stands: the folder it holds, how that looked when it was
// reached, its path as the walk spelled it, and what is left to walk.
struct WalkState {
  OwnedFd here;
  struct stat here_st;
  std::string where;
  std::vector<WalkItem> todo;
  int links = 0;
  HostStatus* why =
      nullptr;  // why it ended short; kNotThere for a missing entry
  // The last step, into a folder as itself, is judged by that folder's own
  // owner rather than by the folder it stands in (the record's folder).
  bool last_by_owner = false;
};

// What ends a walk that could not be taken: a missing entry is no failure
// (the folder is just not there); any other error says what the host said.
// Called before anything else can touch errno.
bool Failed(HostStatus* why) {
  const int error = errno;
  *why = error == ENOENT || error == ENOTDIR ? NotThereStatus()
                                             : ErrorStatus(error);
  return false;
}

// A step the rule refuses, the owners named by their user numbers.
bool Refused(HostStatus* why, Refusal refusal, const std::string& path,
             const EntryOwner& owner, const EntryOwner& other) {
  *why = {kRefusedCode,
          RefusalText(refusal, path, UidText(owner), UidText(other))};
  return false;
}

// Stands in the folder `next` is open on, reached by `path`; anything but
// a folder ends the walk as a missing one does.
bool StepIntoFolder(WalkState& w, OwnedFd next, const struct stat& st,
                    const std::string& path) {
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return Failed(w.why);
  }
  w.here = std::move(next);
  w.here_st = st;
  w.where = path;
  return true;
}

// Goes through the link `link` (opened on the link itself, owned by
// `owner`, reached by `path` as `name` in the folder the walk stands in):
// its owner must mean something on the file system it lies on, the folder
// that holds it must let it be followed, and its text is walked
// in turn, the first step judged as one out of a folder of its owner.
bool StepThroughLink(WalkState& w, const std::string& name,
                     const std::string& path, const OwnedFd& link,
                     const struct stat& st, const EntryOwner& owner) {
  LinkMount mount;
  if (!MountOf(link.get(), &mount)) return Failed(w.why);
  if (const char* doubt = MountDoubt(mount)) {
    *w.why = {kRefusedCode, RefusalText(Refusal::kLinkOnDoubtfulMount, path,
                                        UidText(owner), doubt)};
    return false;
  }
  const WalkFolder holder = FolderOf(w.here.get(), w.here_st);
  if (holder.others_write)
    return Refused(w.why, Refusal::kLinkInWritableFolder, path, owner,
                   holder.owner);
  if (!MayFollowLink(holder, owner))
    return Refused(w.why, Refusal::kLinkInFolderOf, path, owner, holder.owner);
  if (++w.links > kMaxLinks) {
    *w.why = {kRefusedCode,
              "more than " + std::to_string(kMaxLinks) + " links"};
    return false;
  }
  if (OnProcfs(link.get()) && OnProcfs(w.here.get())) {
    // Followed by the kernel, from the held procfs folder whose entries
    // nobody can swap, and judged by the folder reached; the walk goes on
    // from there.
    OwnedFd reached(RetryOnInterrupt([&] {
      return openat(w.here.get(), name.c_str(),
                    kPathOnlyFlag | O_DIRECTORY | O_CLOEXEC);
    }));
    struct stat reached_st;
    if (reached.get() < 0 || fstat(reached.get(), &reached_st) != 0)
      return Failed(w.why);
    if (!SafeStep(owner, OwnerOf(reached_st)))
      return Refused(w.why, Refusal::kLinkLeadsToFolder, path, owner,
                     OwnerOf(reached_st));
    return StepIntoFolder(w, std::move(reached), reached_st, path);
  }
  std::string text;
  if (!ReadLinkText(link.get(), st, &text)) return Failed(w.why);
  if (text[0] != '/') {
    const WalkItem from_link{std::string(), false, owner, path};
    PushComponents(text, &w.todo, &from_link);
    return true;
  }
  // The root is the link's first step; what follows is judged from the
  // folders reached.
  if (!OpenBase("/", &w.here, &w.here_st)) return Failed(w.why);
  w.where = "/";
  if (!SafeStep(owner, OwnerOf(w.here_st)))
    return Refused(w.why, Refusal::kLinkLeadsToFolder, path, owner,
                   OwnerOf(w.here_st));
  PushComponents(text, &w.todo);
  return true;
}

// One step, to the entry `item` names in the folder the walk stands in,
// opened without following it: judged as a step out of that folder, or out
// of a folder of the link's owner where it is a link's first, then taken
// into a folder or through a link. False when the walk ends there.
bool TakeStep(WalkState& w, const WalkItem& item) {
  if (item.name == ".") {
    if (item.after_link && !SafeStep(item.link_owner, OwnerOf(w.here_st)))
      return Refused(w.why, Refusal::kLinkLeadsToFolder, item.link_path,
                     item.link_owner, OwnerOf(w.here_st));
    return true;
  }
  const std::string path = Joined(w.where, item.name);
  OwnedFd next(RetryOnInterrupt(
      [&] { return openat(w.here.get(), item.name.c_str(), kStepFlags); }));
  if (next.get() < 0) return Failed(w.why);
  struct stat st;
  if (fstat(next.get(), &st) != 0) return Failed(w.why);
  const EntryOwner owner = OwnerOf(st);
  if (item.after_link) {
    if (!SafeStep(item.link_owner, owner))
      return Refused(w.why,
                     S_ISLNK(st.st_mode) ? Refusal::kLinkLeadsToLink
                                         : Refusal::kLinkLeadsToFolder,
                     item.link_path, item.link_owner, owner);
  } else if (!SafeStep(OwnerOf(w.here_st), owner) &&
             !(w.last_by_owner && w.todo.empty() && owner.trusted &&
               S_ISDIR(st.st_mode))) {
    return Refused(w.why, Refusal::kReachedFrom, path, owner,
                   OwnerOf(w.here_st));
  }
  if (S_ISLNK(st.st_mode))
    return StepThroughLink(w, item.name, path, next, st, owner);
  return StepIntoFolder(w, std::move(next), st, path);
}

// Walks `folder` one component at a time from the root or the current
// directory, never letting the kernel follow a link: each link is read and
// its text walked in turn, and each step must pass the step rule. What the
// walk holds at the end is the very folder whose steps were checked, so
// nothing swapped in meanwhile can redirect the entry. -1 when a step fails
// or is refused, and then `why` says so (kNotThere for a missing entry).
int WalkToFolder(const Text& folder, HostStatus* why,
                 bool last_by_owner = false) {
  WalkState w;
  w.why = why;
  w.last_by_owner = last_by_owner;
  w.where = folder[0] == '/' ? "/" : "";
  if (!OpenBase(folder[0] == '/' ? "/" : ".", &w.here, &w.here_st)) {
    Failed(why);
    return -1;
  }
  PushComponents(folder, &w.todo);
  while (!w.todo.empty()) {
    const WalkItem item = std::move(w.todo.back());
    w.todo.pop_back();
    if (!TakeStep(w, item)) return -1;
  }
  return w.here.Release();
}

}  // namespace

// The folder is entered by the descriptor the walk reached, not by its
// name, so that what was checked is what is entered.
HostStatus PosixFileSystem::ChangeDirectory(const Text& folder) {
  if (!UsableName(folder) || folder.empty()) return NotThereStatus();
  HostStatus status = NotThereStatus();
  const OwnedFd reached(WalkToFolder(folder, &status));
  if (reached.get() < 0) return status;
  if (fchdir(reached.get()) == 0) {
    // A listing of the folder left says nothing of this one.
    here_ = nullptr;
    log_known_ = false;
    return {};
  }
  Failed(&status);
  return status;
}

// A slice of the listing, read ahead so that it can be visited in inode
// order. A hashed directory (ext4) lists in hash order; stat and unlink in
// inode order then walk the inode table forwards, which makes sweeping a
// large folder markedly faster. The slice is small enough to keep memory
// flat however many entries the folder holds.
struct ListingSlice {
  struct Item {
    ino_t inode;
    std::uint32_t offset;  // of the NUL-terminated name in `names`
    std::uint16_t length;  // of the name, without the NUL
    unsigned char type;
  };
  // As many as a sorting directory walker takes at once; with the names
  // about 2.5 MiB, the same whatever the folder holds.
  static constexpr std::size_t kItems = 100000;
  static constexpr std::size_t kNamesAhead = 8;
  std::vector<Item> items;
  std::string names;

  // False once the listing has nothing more to give; a read that failed
  // leaves its errno in `error_number`.
  bool Fill(DIR* dir, int* error_number) {
    items.clear();
    names.clear();
    items.reserve(kItems);
    while (items.size() < kItems) {
      errno = 0;
      const struct dirent* d = readdir(dir);
      if (d == nullptr) {
        *error_number = errno;
        return false;
      }
      const std::size_t length = std::strlen(d->d_name);  // at most NAME_MAX
      items.push_back({d->d_ino, static_cast<std::uint32_t>(names.size()),
                       static_cast<std::uint16_t>(length), d->d_type});
      names.append(d->d_name, length + 1);
    }
    return true;
  }
};

// Only plain files that the sweep could delete are stat'ed: the entry type
// already rules out directories and other kinds, and a leading dot hides a
// file. Their PackedTime stays 0, which no one reads.
class PosixFileSystem::Listing final : public DirListing {
 public:
  // `here`: a listing with times of the current directory, which looks
  // for the open log.
  Listing(PosixFileSystem& fs, std::unique_ptr<DIR, DirCloser> dir,
          bool with_times, bool here)
      : fs_(fs),
        dir_(std::move(dir)),
        dfd_(dirfd(dir_.get())),
        with_times_(with_times),
        here_log_(here ? fs.log_ : nullptr) {}
  ~Listing() override {
    if (fs_.here_ == this) fs_.here_ = nullptr;
  }

  // True when `name` is the very name of the entry handed out last (as
  // the sweep passes it) and that entry was looked at as a plain file, so
  // the listing knows whether it is the open log. A copy of the name is
  // asked of the file system instead: no comparison of bytes here.
  bool JustChecked(const Text& name) const {
    return checked_ != nullptr && checked_ + 1 == next_ &&
           &name == &entry_.Name;
  }

  const DirEntry* Next(HostStatus* status) override {
    const ListingSlice::Item* item = next_;
    const ListingSlice::Item* const end = end_;
    const char* const names = slice_.names.data();
    for (; item != end; ++item) {
      // In inode order the names are read at scattered places of the
      // slice, each a cache miss after the kernel's work on the stat
      // before; fetching a few ahead overlaps those misses with it.
      if (end - item > static_cast<std::ptrdiff_t>(ListingSlice::kNamesAhead))
        __builtin_prefetch(names + item[ListingSlice::kNamesAhead].offset);
      const char* name = names + item->offset;
      entry_.Name.assign(name, item->length);
      if (IsSelfOrParent(name)) {
        entry_.Attributes = kAttrDirectory | kAttrHidden;
        WithoutTime();
      } else if (with_times_ && (item->type == DT_UNKNOWN ||
                                 (item->type == DT_REG && !IsDotName(name)))) {
        struct stat& st = st_;
        if (fstatat(dfd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
          continue;  // gone
        entry_.Attributes = AttributesOfMode(st.st_mode, name);
        if (S_ISREG(st.st_mode)) {
          entry_.PackedTime =
              PackedFileTime(offsets_, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
          entry_.PastPackedRange =
              entry_.PackedTime == kLastPackedTime &&
              PastPackedFileTime(offsets_, st.st_mtim.tv_sec,
                                 st.st_mtim.tv_nsec);
          entry_.Size = static_cast<std::uint64_t>(st.st_size);
          checked_ = item;
          if (here_log_ != nullptr &&
              here_log_->IsOpenFile(st.st_dev, st.st_ino) &&
              fs_.here_ == this) {
            fs_.open_log_name_ = entry_.Name;
            ++fs_.log_names_;
          }
        } else {
          WithoutTime();
        }
      } else {
        entry_.Attributes = AttributesOfType(item->type, name);
        WithoutTime();
      }
      next_ = item + 1;
      return &entry_;
    }
    return NextSlice(status);
  }

 private:
  // Each field is written once per entry: what is not a plain file has
  // no time and no size.
  void WithoutTime() {
    entry_.PackedTime = 0;
    entry_.PastPackedRange = false;
    entry_.Size = 0;
  }

  // Reads the next slice and hands out its first entry; the end or the
  // failure when there is none.
  const DirEntry* NextSlice(HostStatus* status) {
    next_ = end_ = nullptr;
    if (!more_) {
      // Every entry met: what the listing found of the log is the whole
      // truth, unless a later listing or a change of folder came since.
      if (here_log_ != nullptr && status_.Done() && fs_.here_ == this)
        fs_.log_known_ = true;
      *status = status_;
      return nullptr;
    }
    int error_number = 0;
    checked_ = nullptr;  // the slice's items are made anew in the same place
    more_ = slice_.Fill(dir_.get(), &error_number);
    if (error_number != 0) {
      more_ = false;
      *status = status_ = ErrorStatus(error_number);
      return nullptr;
    }
    if (with_times_)
      std::sort(slice_.items.begin(), slice_.items.end(),
                [](const ListingSlice::Item& a, const ListingSlice::Item& b) {
                  return a.inode < b.inode;
                });
    next_ = slice_.items.data();
    end_ = next_ + slice_.items.size();
    return Next(status);
  }

  PosixFileSystem& fs_;
  std::unique_ptr<DIR, DirCloser> dir_;
  int dfd_;
  bool with_times_;
  // The job's open log, looked for only in a listing with times of the
  // current folder.
  const PosixLogFile* here_log_;
  LocalOffsetCache offsets_;
  ListingSlice slice_;
  const ListingSlice::Item* next_ = nullptr;  // within the slice
  const ListingSlice::Item* end_ = nullptr;
  const ListingSlice::Item* checked_ =
      nullptr;  // the last plain file looked at
  bool more_ = true;
  HostStatus status_;  // how the listing ended
  DirEntry entry_;
  // A member rather than a local, so the step per entry needs no stack
  // guard of its own.
  struct stat st_;
};

HostStatus PosixFileSystem::OpenListing(const Text& folder, bool with_times,
                                        std::unique_ptr<DirListing>* listing) {
  listing->reset();
  if (!UsableName(folder)) return NotThereStatus();
  std::unique_ptr<DIR, DirCloser> dir(
      opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ||
        errno == EINVAL)
      return NotThereStatus();
    return ErrorStatus(errno);
  }
  const bool here = folder.empty() && with_times && log_ != nullptr;
  auto made =
      std::make_unique<Listing>(*this, std::move(dir), with_times, here);
  if (here) {
    here_ = made.get();
    log_known_ = false;
    log_names_ = 0;
    // Only a plain file is ever met by its identity: for a device, or no
    // log at all, the listing vouches for nothing.
    log_opening_ = log_ != nullptr && log_->IsOpenOnPlainFile()
                       ? log_->Openings()
                       : kNoOpening;
    open_log_name_.clear();
  }
  *listing = std::move(made);
  return {};
}

// For the entry a listing with times of the current directory has just
// handed out, and for every name once it has run to its end, the open log
// is known by the identity the listing found under its name, so sparing it
// costs the sweep no call of its own. For any other name (one the listing
// has not reached, a dot name, which it does not look at), for a log
// opened since the listing began or one that is no plain file, and once
// another folder was entered, the name's own identity is asked.
bool PosixFileSystem::IsOpenLog(const Text& name) const {
  // The sweep's case, as cheap as it can be: the entry just handed out (a
  // name with no NUL), the log still open as the listing found it. The
  // rest is out of line, so that this carries no frame of its own.
  if (here_ != nullptr && here_->JustChecked(name) && log_->HasOpenFile() &&
      log_opening_ == log_->Openings())
    return name == open_log_name_;
  return IsOpenLogAsked(name);
}

[[gnu::noinline]] bool PosixFileSystem::IsOpenLogAsked(const Text& name) const {
  if (log_ == nullptr || !log_->HasOpenFile() || !UsableName(name))
    return false;
  if (log_known_ && log_names_ <= 1 && log_opening_ == log_->Openings() &&
      !IsDotName(name.c_str()))
    return name == open_log_name_;
  struct stat st;
  return fstatat(AT_FDCWD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         log_->IsOpenFile(st.st_dev, st.st_ino);
}

// unlink removes a link itself, never what it points to.
HostStatus PosixFileSystem::RemoveFile(const Text& name) {
  if (IsOpenLog(name)) return NotThereStatus();
  if (!UsableName(name)) return ErrorStatus(EINVAL);
  if (unlink(name.c_str()) == 0) return {};
  // Gone already (another run of the folder took it): nothing went wrong.
  if (errno == ENOENT) return NotThereStatus();
  return ErrorStatus(errno);
}

// The deletion's own checks, and what unlink would refuse or not find.
bool PosixFileSystem::WouldDelete(const Text& name) {
  if (IsOpenLog(name) || !UsableName(name)) return false;
  struct stat st;
  return fstatat(AT_FDCWD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         !S_ISDIR(st.st_mode);
}

// The folder opened once for both: its file system's counts and its own
// mode and ACL. The blocks an unprivileged user may still fill count, the
// ones kept for root do not, so a floor holds for everyone who writes.
HostStatus PosixFileSystem::MeasureFolder(FolderRoom* room) {
  const OwnedFd dir(RetryOnInterrupt(
      [] { return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (dir.get() < 0) return ErrorStatus(errno);
  struct statvfs vfs;
  struct stat st;
  if (fstatvfs(dir.get(), &vfs) != 0 || fstat(dir.get(), &st) != 0)
    return ErrorStatus(errno);
  room->free_bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  // A file system that keeps no count of entries (tmpfs without a limit,
  // btrfs) says 0 of them in all.
  room->files_counted = vfs.f_files != 0;
  room->free_files = static_cast<std::uint64_t>(vfs.f_favail);
  room->others_write = FolderOf(dir.get(), st).others_write;
  return {};
}

// Lexical only: the walk, not this, decides what the name leads to.
Text PosixFileSystem::ResolvedPath(const Text& name) {
  if (!name.empty() && name[0] == '/') return name;
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) return name;
  const Text here(buf);
  if (name.empty()) return here;
  return here.back() == '/' ? here + name : here + "/" + name;
}

// Each folder the path names before its last component, from the root or
// the current directory, as the names stand: opened as itself, judged by
// the walk's own rule of who may write it.
Text PosixFileSystem::OpenStepTo(const Text& folder) {
  if (!UsableName(folder) || folder.empty()) return Text();
  const Text path = ResolvedPath(folder);
  std::size_t end = path.find_last_not_of('/');
  if (end == Text::npos) return Text();
  end = path.rfind('/', end);  // the last component's start is not looked at
  for (std::size_t at = 0; at != Text::npos && at <= end;) {
    const Text step = path.substr(0, at == 0 ? 1 : at);
    const OwnedFd fd(RetryOnInterrupt([&] {
      return open(step.c_str(),
                  kPathOnlyFlag | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    }));
    struct stat st;
    if (fd.get() >= 0 && fstat(fd.get(), &st) == 0 &&
        (st.st_mode & S_ISVTX) == 0 && FolderOf(fd.get(), st).others_write)
      return step;
    at = path.find('/', at + 1);
  }
  return Text();
}

namespace {

// Writes all of `bytes` to `fd`; false with errno set when it cannot.
bool WriteWhole(int fd, const Text& bytes) {
  const int error = WriteAll(fd, bytes.data(), bytes.size());
  errno = error;
  return error == 0;
}

}  // namespace

// The folder is held by the descriptor the walk reached, and the file is
// made and renamed relative to it, so a folder swapped in meanwhile gets
// nothing. Only root or the job's user can have put an entry in a folder
// that passed the check; a stale temporary name of an earlier run that was
// killed is removed first, as only they could have made it.
HostStatus PosixFileSystem::ReplaceFileIn(const Text& folder, const Text& name,
                                          const Text& bytes) {
  if (!UsableName(folder) || folder.empty() || folder[0] != '/' ||
      !UsableName(name) || name.empty() || name.find('/') != Text::npos)
    return ErrorStatus(EINVAL);
  HostStatus status = NotThereStatus();
  const OwnedFd here(WalkToFolder(folder, &status, true));
  if (here.get() < 0) return status;
  struct stat st;
  if (fstat(here.get(), &st) != 0) return ErrorStatus(errno);
  const WalkFolder judged = FolderOf(here.get(), st);
  if (!judged.owner.trusted)
    return {kRefusedCode, "folder " + folder + " is of " +
                              UidText(judged.owner) +
                              ", not of root or of the job's user"};
  if (judged.others_write)
    return {kRefusedCode, "folder " + folder + " may be written by others"};
  const Text temporary = "." + name + ".tmp" + std::to_string(getpid());
  const auto create = [&] {
    return RetryOnInterrupt([&] {
      return openat(here.get(), temporary.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    });
  };
  OwnedFd file(create());
  if (file.get() < 0 && errno == EEXIST &&
      unlinkat(here.get(), temporary.c_str(), 0) == 0)
    file = OwnedFd(create());
  if (file.get() < 0) return ErrorStatus(errno);
  // Readable for the monitor's own account whatever the job's umask.
  if (fchmod(file.get(), 0644) != 0 || !WriteWhole(file.get(), bytes) ||
      fsync(file.get()) != 0 || close(file.Release()) != 0 ||
      renameat(here.get(), temporary.c_str(), here.get(), name.c_str()) != 0) {
    const int error = errno;
    unlinkat(here.get(), temporary.c_str(), 0);
    return ErrorStatus(error);
  }
  return {};
}

}  // namespace fsw
