// What the POSIX host asks of its kernel beyond what any POSIX system
// offers: path-only descriptors, leases, the folder's access ACL, the file
// system a descriptor is on, the kernel's list of locks and a process's
// program file. The Linux part (fs-linux.cc, log_file-linux.cc,
// system-linux.cc) answers them from procfs, fcntl leases, statfs magic
// numbers and the ACL extended attribute; a host for another kernel
// (FreeBSD, macOS) supplies these and keeps the *-posix.cc files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/types.h"

namespace fsw {

struct AccessAcl;  // host/folder_trust.h
struct LinkMount;

/// The open flag of a descriptor that stands for an entry without giving
/// access to it (a base of further steps, a link's text, a stat), so that a
/// folder the job may only pass through still opens. Linux: O_PATH; a
/// kernel without it has no such flag here and the POSIX host stops
/// building until its part gives one. A constant the compiler sees: with a
/// flag known only at run time a fortified build sends every open through
/// __openat_2, which the fault tests' preload library does not stand in for.
#ifdef O_PATH
inline constexpr int kPathOnlyFlag = O_PATH;
#endif

/// readlink(2) of the link the path-only descriptor `fd` was opened on.
ssize_t ReadLinkAt(int fd, char* text, std::size_t room);

/// A read lease on the open file `fd`: kTaken while no other process has
/// it open for writing (a writer's open then waits for its release),
/// kWriterFound when one has, kNone where the kernel grants none (the file
/// of another owner for a job that is not root, a file system or kind of
/// file without leases).
enum class ReadLease { kTaken, kWriterFound, kNone };
ReadLease TakeReadLease(int fd);
/// Gives back a lease TakeReadLease took.
void GiveBackReadLease(int fd);

/// While a lease is held, a writer that opens the file breaks it, and the
/// kernel signals the holder with a signal whose default ends the process:
/// the signal is ignored from construction to destruction.
class LeaseSignalIgnored {
 public:
  LeaseSignalIgnored();
  ~LeaseSignalIgnored();
  LeaseSignalIgnored(const LeaseSignalIgnored&) = delete;
  LeaseSignalIgnored& operator=(const LeaseSignalIgnored&) = delete;

 private:
  struct sigaction old_ {};
  bool saved_ = false;
};

/// The access ACL of the folder the path-only descriptor `fd` stands for
/// (kNone when it has none); false when it cannot be read.
bool ReadAccessAcl(int fd, AccessAcl* acl);
/// The access ACL of the raw value of a `system.posix_acl_access` attribute
/// (little-endian: a version word of 2, then per entry a tag, a permission
/// and an id); empty: kNone; anything that does not read as one: kUnreadable.
AccessAcl ParseAccessAcl(std::string_view raw);

/// True when `fd` is open on procfs, whose links (a process's root, working
/// directory or open folder) have no text that names where they lead.
bool OnProcfs(int fd);
/// The file system `fd` is open on, as the link rule sees it; false when
/// the kernel cannot say.
bool MountOf(int fd, LinkMount* mount);

/// The processes that the kernel's list of locks (the text of /proc/locks)
/// names as holding an exclusive flock on the file of that device (major,
/// minor) and inode.
std::vector<long> ExclusiveFlockHolders(const Text& proc_locks,
                                        unsigned major_number,
                                        unsigned minor_number,
                                        std::uint64_t inode);
/// Whether a process of this very program file holds an exclusive flock on
/// the file of `device` and `inode`.
bool HeldByThisProgram(dev_t device, ino_t inode);

/// The path of the running program's file; empty when the kernel cannot say.
Text OwnProgramPath();

}  // namespace fsw
