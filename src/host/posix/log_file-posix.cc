// The POSIX log file: created without waiting, without following a link and
// never through a second hard link, locked against a concurrent run of the
// same job; emptied only once all of that has been checked.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/error_codes.h"
#include "host/posix/kernel.h"
#include "host/posix/system-posix.h"

namespace fsw {

namespace {

// O_NONBLOCK so that a FIFO without a reader fails at once (ENXIO) rather
// than hanging the run; O_NOFOLLOW so that a link planted at the log name
// never redirects the write to its target.
constexpr int kOpenFlags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// Opens the log, made anew when there is none; `existed` tells which.
HostStatus OpenOrCreate(const Text& name, int& fd, bool& existed) {
  if (!UsableName(name)) return ErrorStatus(ENOENT);
  existed = false;
  fd = RetryOnInterrupt(
      [&] { return open(name.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0666); });
  if (fd < 0 && errno == EEXIST) {
    existed = true;
    fd = RetryOnInterrupt([&] { return open(name.c_str(), kOpenFlags); });
  }
  if (fd < 0) return ErrorStatus(errno);
  return {};
}

// The refusal of a log that is not the job's to empty, if it is one.
HostStatus Refusal(const struct stat& st, bool existed) {
  // A read-only log stays as it is, even for root, to whom the permission
  // bits do not apply.
  if (existed && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
    return ErrorStatus(EACCES);
  // A log with another name besides is someone else's file too: emptying
  // it would empty that one (a user could so have root wipe any file it can
  // hard-link to). Checked on the open descriptor, before anything changes.
  if (S_ISREG(st.st_mode) && st.st_nlink > 1) return ErrorStatus(EACCES);
  return {};
}

// Who holds the lock on the log: another run only where the kernel names
// a process of this program as the holder of an exclusive one; a reader's
// shared lock (any user's flock -s on a log it may read) or a lock of any
// other program is another process's.
const char* HolderOf(const struct stat& st) {
  if (HeldByThisProgram(st.st_dev, st.st_ino)) return "held by another run";
  return "held by another process";
}

// Locks the log, then empties it.
HostStatus LockAndEmpty(int fd, const struct stat& st) {
  // Lock before emptying, so that a log held by a concurrent run is left
  // untouched. A file system without flock support is no reason to refuse.
  if (RetryOnInterrupt([fd] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0 &&
      errno == EWOULDBLOCK)
    return {kLockHeldCode, HolderOf(st)};
  if (!S_ISREG(st.st_mode)) return {};
  if (RetryOnInterrupt([fd] { return ftruncate(fd, 0); }) != 0)
    return ErrorStatus(errno);
  // Emptying a file that was empty already leaves its old time, and a run
  // that sweeps its own starting folder would then delete its open log.
  // A log made anew carries the time it was made.
  futimens(fd, nullptr);
  return {};
}

// The writes from here on wait as writes do.
HostStatus MakeBlocking(int fd) {
  const int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0)
    return ErrorStatus(errno);
  return {};
}

}  // namespace

PosixLogFile::~PosixLogFile() {
  if (fd_ >= 0) close(fd_);
}

HostStatus PosixLogFile::Open(const Text& name, LogTarget* target) {
  *target = LogTarget();
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  int fd = -1;
  bool existed = false;
  HostStatus status = OpenOrCreate(name, fd, existed);
  if (!status.Done()) return status;
  struct stat st;
  status = fstat(fd, &st) != 0 ? ErrorStatus(errno) : Refusal(st, existed);
  if (status.Done()) status = LockAndEmpty(fd, st);
  if (status.Done()) status = MakeBlocking(fd);
  if (!status.Done()) {
    close(fd);
    return status;
  }
  target->char_device = S_ISCHR(st.st_mode);
  plain_ = S_ISREG(st.st_mode);
  ++openings_;
  fd_ = fd;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return status;
}

HostStatus PosixLogFile::Write(const char* data, std::size_t size) {
  if (fd_ < 0) return ErrorStatus(EBADF);
  const int error = WriteAll(fd_, data, size);
  if (error != 0) return ErrorStatus(error);
  return {};
}

// The descriptor is gone after close() whatever it reports, so it is never
// closed twice. An interrupted close has still released it, and nothing
// written was lost on the way: that is a close like any other.
HostStatus PosixLogFile::Close() {
  if (fd_ < 0) return ErrorStatus(EBADF);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) == 0 || errno == EINTR) return {};
  return ErrorStatus(errno);
}

}  // namespace fsw
