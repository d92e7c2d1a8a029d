// A preload library for runs of the real binary: fails the Nth call of one
// kind of operating-system call with a chosen errno, pins the clock, and
// offers hooks that swap a file for a symbolic link just before the job
// deletes it, or a folder for one right after the walk into the target
// folder has stepped to it. Everything is chosen by environment variables:
//
//   FAULT_CALL    kind of call to fail: open (open, openat), opendir, read,
//                 write, close (close, closedir), stat (stat, lstat, fstat,
//                 fstatat), flock, ftruncate, futimens, fcntl, readdir,
//                 readlink (readlinkat), chdir (chdir, fchdir), unlink,
//                 clock (clock_gettime)
//   FAULT_N       which call of that kind fails (1 = the first); 0 or unset:
//                 none, the calls are only counted
//   FAULT_ERRNO   the errno it fails with (a number)
//   FAULT_REPORT  file that receives "hit <kind> <n> <what>" when the fault
//                 is injected and "calls <kind> <count>" at exit
//   FAULT_CLOCK   seconds since 1970 (UTC) that clock_gettime(CLOCK_REALTIME)
//                 reports, for binaries libfaketime cannot reach
//   FAULT_SWAP    "<name>=<target>": before unlink(<name>), <name> is
//                 replaced by a symbolic link to <target> (rename over it)
//   FAULT_WALK_SWAP "<name>=<target>": right after openat(<dir>, <name>) has
//                 returned a descriptor, <name> in <dir> is renamed to
//                 <name>.walked and a symbolic link to <target> takes its
//                 place (once)
//   FAULT_DELAY   milliseconds the first unlink waits before it deletes,
//                 so that a run is sure to hold its log for that long
//
// A close that fails still releases the descriptor, as Linux's does; every
// other failed call does nothing but fail.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

struct Config {
  bool loaded = false;
  char kind[32] = "";
  long target = 0;
  int error_number = EIO;
  char report[4096] = "";
  bool pinned = false;
  time_t clock = 0;
  char swap_name[1000] = "";
  char swap_target[1024] = "";
  char walk_name[1000] = "";
  char walk_target[1024] = "";
  long count = 0;
  long delay_ms = 0;
};

Config& Cfg() {
  static Config c;
  if (!c.loaded) {
    c.loaded = true;
    if (const char* v = getenv("FAULT_CALL"))
      snprintf(c.kind, sizeof c.kind, "%s", v);
    if (const char* v = getenv("FAULT_N")) c.target = atol(v);
    if (const char* v = getenv("FAULT_ERRNO")) c.error_number = atoi(v);
    if (const char* v = getenv("FAULT_REPORT"))
      snprintf(c.report, sizeof c.report, "%s", v);
    if (const char* v = getenv("FAULT_CLOCK")) {
      c.pinned = true;
      c.clock = static_cast<time_t>(atoll(v));
    }
    if (const char* v = getenv("FAULT_DELAY")) c.delay_ms = atol(v);
    if (const char* v = getenv("FAULT_SWAP")) {
      const char* eq = strchr(v, '=');
      if (eq) {
        snprintf(c.swap_name, sizeof c.swap_name, "%.*s",
                 static_cast<int>(eq - v), v);
        snprintf(c.swap_target, sizeof c.swap_target, "%s", eq + 1);
      }
    }
    if (const char* v = getenv("FAULT_WALK_SWAP")) {
      const char* eq = strchr(v, '=');
      if (eq) {
        snprintf(c.walk_name, sizeof c.walk_name, "%.*s",
                 static_cast<int>(eq - v), v);
        snprintf(c.walk_target, sizeof c.walk_target, "%s", eq + 1);
      }
    }
  }
  return c;
}

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Note(const char* line) {
  Config& c = Cfg();
  if (!c.report[0]) return;
  static auto real_open = Real<int (*)(const char*, int, ...)>("open");
  static auto real_write = Real<ssize_t (*)(int, const void*, size_t)>("write");
  static auto real_close = Real<int (*)(int)>("close");
  const int fd =
      real_open(c.report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  real_write(fd, line, strlen(line));
  real_close(fd);
}

// What a descriptor stands for, for the report: its path.
void DescribeFd(int fd, char* out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, out, size - 1);
  out[n > 0 ? n : 0] = '\0';
  if (n <= 0) snprintf(out, size, "fd %d", fd);
}

// True when this call is the one to fail; records it.
bool Hit(const char* kind, const char* what) {
  Config& c = Cfg();
  if (strcmp(c.kind, kind) != 0) return false;
  ++c.count;
  if (c.target <= 0 || c.count != c.target) return false;
  char line[8192];
  snprintf(line, sizeof line, "hit %s %ld %s\n", kind, c.count,
           what ? what : "");
  Note(line);
  return true;
}

bool HitFd(const char* kind, int fd) {
  Config& c = Cfg();
  if (strcmp(c.kind, kind) != 0) return false;
  if (c.target <= 0 || c.count + 1 != c.target) {
    ++c.count;
    return false;
  }
  char what[4096];
  DescribeFd(fd, what, sizeof what);
  return Hit(kind, what);  // counts this call
}

int Fail() {
  errno = Cfg().error_number;
  return -1;
}

struct AtExit {
  ~AtExit() {
    Config& c = Cfg();
    if (!c.kind[0]) return;
    char line[128];
    snprintf(line, sizeof line, "calls %.31s %ld\n", c.kind, c.count);
    Note(line);
  }
} at_exit;

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  if (Hit("open", path)) return Fail();
  static auto real = Real<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  if (Hit("open", path)) return Fail();
  static auto real = Real<int (*)(const char*, int, ...)>("open64");
  return real(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  if (Hit("open", path)) return Fail();
  static auto real = Real<int (*)(int, const char*, int, ...)>("openat");
  const int fd = real(dirfd, path, flags, mode);
  Config& c = Cfg();
  if (fd >= 0 && c.walk_name[0] && strcmp(path, c.walk_name) == 0) {
    // The window between one step of the walk and the next, made to happen.
    char aside[1200];
    snprintf(aside, sizeof aside, "%.999s.walked", c.walk_name);
    if (renameat(dirfd, path, dirfd, aside) == 0 &&
        symlinkat(c.walk_target, dirfd, path) != 0) {
      // The folder stays moved aside: the walk finds nothing there, which
      // the case that asked for the swap reports.
    }
    c.walk_name[0] = '\0';
  }
  return fd;
}

DIR* opendir(const char* path) {
  if (Hit("opendir", path)) {
    Fail();
    return nullptr;
  }
  static auto real = Real<DIR* (*)(const char*)>("opendir");
  return real(path);
}

ssize_t read(int fd, void* buf, size_t n) {
  if (HitFd("read", fd)) return Fail();
  static auto real = Real<ssize_t (*)(int, void*, size_t)>("read");
  return real(fd, buf, n);
}

ssize_t write(int fd, const void* buf, size_t n) {
  if (HitFd("write", fd)) return Fail();
  static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
  return real(fd, buf, n);
}

int close(int fd) {
  static auto real = Real<int (*)(int)>("close");
  if (HitFd("close", fd)) {
    real(fd);
    return Fail();
  }
  return real(fd);
}

int closedir(DIR* dir) {
  static auto real = Real<int (*)(DIR*)>("closedir");
  if (HitFd("close", dirfd(dir))) {
    real(dir);
    return Fail();
  }
  return real(dir);
}

int stat(const char* path, struct stat* st) {
  if (Hit("stat", path)) return Fail();
  static auto real = Real<int (*)(const char*, struct stat*)>("stat");
  return real(path, st);
}

int lstat(const char* path, struct stat* st) {
  if (Hit("stat", path)) return Fail();
  static auto real = Real<int (*)(const char*, struct stat*)>("lstat");
  return real(path, st);
}

int fstat(int fd, struct stat* st) {
  if (HitFd("stat", fd)) return Fail();
  static auto real = Real<int (*)(int, struct stat*)>("fstat");
  return real(fd, st);
}

int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  if (Hit("stat", path)) return Fail();
  static auto real =
      Real<int (*)(int, const char*, struct stat*, int)>("fstatat");
  return real(dirfd, path, st, flags);
}

int flock(int fd, int op) {
  if (HitFd("flock", fd)) return Fail();
  static auto real = Real<int (*)(int, int)>("flock");
  return real(fd, op);
}

int ftruncate(int fd, off_t length) {
  if (HitFd("ftruncate", fd)) return Fail();
  static auto real = Real<int (*)(int, off_t)>("ftruncate");
  return real(fd, length);
}

int futimens(int fd, const struct timespec times[2]) {
  if (HitFd("futimens", fd)) return Fail();
  static auto real = Real<int (*)(int, const struct timespec*)>("futimens");
  return real(fd, times);
}

int fcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  if (HitFd("fcntl", fd)) return Fail();
  static auto real = Real<int (*)(int, int, ...)>("fcntl");
  return real(fd, cmd, arg);
}

struct dirent* readdir(DIR* dir) {
  if (HitFd("readdir", dirfd(dir))) {
    Fail();
    return nullptr;
  }
  static auto real = Real<struct dirent* (*)(DIR*)>("readdir");
  return real(dir);
}

ssize_t readlinkat(int dirfd, const char* path, char* buf, size_t size) {
  if (path[0] ? Hit("readlink", path) : HitFd("readlink", dirfd)) return Fail();
  static auto real =
      Real<ssize_t (*)(int, const char*, char*, size_t)>("readlinkat");
  return real(dirfd, path, buf, size);
}

int chdir(const char* path) {
  if (Hit("chdir", path)) return Fail();
  static auto real = Real<int (*)(const char*)>("chdir");
  return real(path);
}

int fchdir(int fd) {
  if (HitFd("chdir", fd)) return Fail();
  static auto real = Real<int (*)(int)>("fchdir");
  return real(fd);
}

int unlink(const char* path) {
  Config& c = Cfg();
  if (c.swap_name[0] && strcmp(path, c.swap_name) == 0) {
    // The window between the listing and the deletion, made to happen.
    char temp[1200];
    snprintf(temp, sizeof temp, "%.999s.swap-link", c.swap_name);
    if (symlink(c.swap_target, temp) == 0) rename(temp, c.swap_name);
    c.swap_name[0] = '\0';
  }
  if (c.delay_ms > 0) {
    struct timespec pause = {c.delay_ms / 1000, (c.delay_ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
    c.delay_ms = 0;
  }
  if (Hit("unlink", path)) return Fail();
  static auto real = Real<int (*)(const char*)>("unlink");
  return real(path);
}

int clock_gettime(clockid_t id, struct timespec* ts) {
  if (Hit("clock", nullptr)) return Fail();
  Config& c = Cfg();
  if (c.pinned && id == CLOCK_REALTIME) {
    ts->tv_sec = c.clock;
    ts->tv_nsec = 0;
    return 0;
  }
  static auto real =
      Real<int (*)(clockid_t, struct timespec*)>("clock_gettime");
  return real(id, ts);
}

}  // extern "C"
