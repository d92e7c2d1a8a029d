// The Linux answers to what the POSIX file system asks of its kernel:
// path-only descriptors, read leases, the access ACL's extended attribute,
// named through procfs, and the file system's type by its magic number.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/little_endian.h"
#include "host/folder_trust.h"
#include "host/posix/kernel.h"
#include "host/posix/system-posix.h"

namespace fsw {

// An empty name: the entry the path-only descriptor itself was opened on.
ssize_t ReadLinkAt(int fd, char* text, std::size_t room) {
  return readlinkat(fd, "", text, room);
}

ReadLease TakeReadLease(int fd) {
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) return ReadLease::kTaken;
  // Refused exactly when another process has the file open for writing.
  if (errno == EAGAIN) return ReadLease::kWriterFound;
  return ReadLease::kNone;
}

void GiveBackReadLease(int fd) { fcntl(fd, F_SETLEASE, F_UNLCK); }

// A writer's open breaks the lease with SIGIO, whose default ends the
// process.
LeaseSignalIgnored::LeaseSignalIgnored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  saved_ = sigaction(SIGIO, &ignore, &old_) == 0;
}

LeaseSignalIgnored::~LeaseSignalIgnored() {
  if (saved_) sigaction(SIGIO, &old_, nullptr);
}

namespace {

// A descriptor closed when it goes out of scope.
struct ClosedFd {
  int fd;
  ~ClosedFd() {
    if (fd >= 0) close(fd);
  }
};

// The raw value of the folder's access ACL, empty when it has none; false
// when it cannot be read. The descriptor is a path-only one, which the
// xattr calls do not take, so the folder is named through procfs.
bool ReadRawAcl(int fd, std::string* acl) {
  static constexpr char kName[] = "system.posix_acl_access";
  char through[40];
  std::snprintf(through, sizeof through, "/proc/self/fd/%d", fd);
  for (int tries = 0; tries < 4; ++tries) {
    ssize_t size = getxattr(through, kName, nullptr, 0);
    if (size < 0 && errno == ENOENT) {
      // No /proc to name it by: the folder itself opened to read, which a
      // folder that may only be passed through does not allow.
      const ClosedFd readable{RetryOnInterrupt(
          [&] { return openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); })};
      if (readable.fd < 0) return false;
      size = fgetxattr(readable.fd, kName, nullptr, 0);
      if (size >= 0) {
        acl->assign(static_cast<std::size_t>(size), '\0');
        size = fgetxattr(readable.fd, kName, acl->data(), acl->size());
      }
    } else if (size >= 0) {
      acl->assign(static_cast<std::size_t>(size), '\0');
      size = getxattr(through, kName, acl->data(), acl->size());
    }
    if (size >= 0) {
      acl->resize(static_cast<std::size_t>(size));
      return true;
    }
    if (errno == ENODATA || errno == EOPNOTSUPP) {
      acl->clear();
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew between the calls
  }
  return false;
}

// The attribute's layout: a header, then entries of a tag, a permission
// and an id.
constexpr std::uint32_t kAclVersion = 2;
constexpr std::size_t kAclHeader = 4;
constexpr std::size_t kAclEntry = 8;
constexpr std::uint32_t kAclWrite = 0x02;

AclTag TagOf(std::uint32_t tag) {
  switch (tag) {
    case 0x01:
      return AclTag::kOwner;
    case 0x02:
      return AclTag::kNamedUser;
    case 0x04:
      return AclTag::kOwningGroup;
    case 0x08:
      return AclTag::kNamedGroup;
    case 0x10:
      return AclTag::kMask;
    case 0x20:
      return AclTag::kOther;
    default:
      return AclTag::kUnknown;
  }
}

}  // namespace

AccessAcl ParseAccessAcl(std::string_view raw) {
  AccessAcl acl;
  if (raw.empty()) return acl;
  if (raw.size() < kAclHeader || (raw.size() - kAclHeader) % kAclEntry != 0 ||
      LittleEndianAt(raw, 0, 4) != kAclVersion) {
    acl.kind = AccessAcl::kUnreadable;
    return acl;
  }
  acl.kind = AccessAcl::kEntries;
  acl.entries.reserve((raw.size() - kAclHeader) / kAclEntry);
  for (std::size_t at = kAclHeader; at < raw.size(); at += kAclEntry)
    acl.entries.push_back({TagOf(LittleEndianAt(raw, at, 2)),
                           (LittleEndianAt(raw, at + 2, 2) & kAclWrite) != 0,
                           LittleEndianAt(raw, at + 4, 4)});
  return acl;
}

bool ReadAccessAcl(int fd, AccessAcl* acl) {
  std::string raw;
  if (!ReadRawAcl(fd, &raw)) return false;
  *acl = ParseAccessAcl(raw);
  return true;
}

bool OnProcfs(int fd) {
  struct statfs sf;
  return fstatfs(fd, &sf) == 0 && sf.f_type == PROC_SUPER_MAGIC;
}

namespace {

// FUSE's file system type; the kernel headers of older systems (Debian 11,
// which the packages are built on) do not name it.
constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;

}  // namespace

bool MountOf(int fd, LinkMount* mount) {
  struct statfs sf;
  if (fstatfs(fd, &sf) != 0) return false;
  mount->nosuid = (sf.f_flags & ST_NOSUID) != 0;
  mount->nodev = (sf.f_flags & ST_NODEV) != 0;
  mount->fuse = sf.f_type == kFuseMagic;
  mount->kernel_made = sf.f_type == TMPFS_MAGIC || sf.f_type == RAMFS_MAGIC ||
                       sf.f_type == PROC_SUPER_MAGIC;
  return true;
}

}  // namespace fsw
