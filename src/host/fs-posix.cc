// The POSIX file system: existence test, settings read, current directory,
// directory listing and deletion.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/error_codes.h"
#include "host/system-posix.h"

namespace fsw {

namespace {

// A name with a NUL byte would silently stand for a shorter one.
bool Usable(const Text& name) { return name.find('\0') == Text::npos; }

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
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
    case DT_DIR: a = kAttrDirectory; break;
    case DT_REG: a = kAttrArchive; break;
    case DT_UNKNOWN: break;
    default: a = kAttrSystem; break;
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
  if (!Usable(name)) return false;
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

// Non-blocking, so a FIFO at the name reads as empty instead of waiting for
// a writer; the shared lock keeps out a writer that holds the file locked.
ReadResult PosixFileSystem::ReadWholeFile(const Text& name, Text* bytes) {
  bytes->clear();
  if (!Usable(name)) return ReadResult::kFailed;
  Fd f{RetryOnInterrupt(
      [&] { return open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); })};
  if (f.fd < 0)
    return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
  if (RetryOnInterrupt([&] { return flock(f.fd, LOCK_SH | LOCK_NB); }) != 0)
    return ReadResult::kFailed;
  struct stat st;
  if (fstat(f.fd, &st) != 0 || st.st_size < 0) return ReadResult::kFailed;
  // Half a settings file could drop masks: anything short of the whole
  // size is a failure.
  Text data(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    const ssize_t n = read(f.fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return ReadResult::kFailed;
    got += static_cast<std::size_t>(n);
  }
  *bytes = std::move(data);
  return ReadResult::kRead;
}

bool PosixFileSystem::ChangeDirectory(const Text& folder) {
  return Usable(folder) && chdir(folder.c_str()) == 0;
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
    unsigned char type;
  };
  // As many as a sorting directory walker takes at once; with the names
  // about 2.5 MiB, the same whatever the folder holds.
  static constexpr std::size_t kItems = 100000;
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
      items.push_back({d->d_ino, static_cast<std::uint32_t>(names.size()),
                       d->d_type});
      names.append(d->d_name, std::strlen(d->d_name) + 1);
    }
    return true;
  }
};

// Only plain files that the sweep could delete are stat'ed: the entry type
// already rules out directories and other kinds, and a leading dot hides a
// file. Their PackedTime stays 0, which no one reads.
int PosixFileSystem::ListDirectory(const Text& folder, bool with_times,
                                   const EntryVisitor& visit) {
  if (!Usable(folder)) return kNoSuchFolder;
  std::unique_ptr<DIR, DirCloser> dir(
      opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ||
        errno == EINVAL)
      return kNoSuchFolder;
    return HostErrorCode(errno);
  }
  const int dfd = dirfd(dir.get());
  LocalOffsetCache offsets;
  ListingSlice slice;
  DirEntry entry;
  for (bool more = true; more;) {
    int error_number = 0;
    more = slice.Fill(dir.get(), &error_number);
    if (error_number != 0) return HostErrorCode(error_number);
    if (with_times)
      std::sort(slice.items.begin(), slice.items.end(),
                [](const ListingSlice::Item& a, const ListingSlice::Item& b) {
                  return a.inode < b.inode;
                });
    for (const ListingSlice::Item& item : slice.items) {
      const char* name = slice.names.data() + item.offset;
      entry.Name.assign(name);
      entry.PackedTime = 0;
      entry.Size = 0;
      if (IsSelfOrParent(name)) {
        entry.Attributes = kAttrDirectory | kAttrHidden;
      } else if (with_times && (item.type == DT_UNKNOWN ||
                                (item.type == DT_REG && !IsDotName(name)))) {
        struct stat st;
        if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
        entry.Attributes = AttributesOfMode(st.st_mode, name);
        if (S_ISREG(st.st_mode)) {
          entry.PackedTime = PackedFileTime(offsets, st.st_mtim.tv_sec,
                                            st.st_mtim.tv_nsec);
          entry.Size = static_cast<std::uint64_t>(st.st_size);
        }
      } else {
        entry.Attributes = AttributesOfType(item.type, name);
      }
      visit(entry);
    }
  }
  return kListed;
}

// unlink removes a link itself, never what it points to.
bool PosixFileSystem::DeleteFile(const Text& name) {
  return Usable(name) && unlink(name.c_str()) == 0;
}

}  // namespace fsw
