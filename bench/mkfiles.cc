// Benchmark helper, not part of the job: fills a folder with COUNT empty
// files named f0000000, f0000001, ... (SUFFIX appended, e.g. f0000000.log)
// and dates them AGE_DAYS days back.
// It runs before every timed run that deletes, so it must cost far less than
// the run itself: one openat, one futimens and one close per file, nothing
// else.
//
// Usage: mkfiles DIR COUNT AGE_DAYS [SUFFIX [fresh|spread]]
//   fresh: files left in DIR (by a run that kept some) are removed first, so
//   that the folder is made anew as for an emptied one.
//   spread: as fresh, but file i is dated 2*i seconds after the midnight
//   (UTC) AGE_DAYS days back and holds i % 2000 bytes (a hole, so no block is
//   written): the caps' benchmark needs files of distinct times and sizes. It
//   costs one ftruncate more per file. AGE_DAYS 0 leaves the files at the
//   current time (nothing expires).
// An empty DIR is removed and made anew, so each deleting run starts from a
// compact directory rather than one grown and emptied by the run before.
// A DIR that still holds files keeps them; the files of the set are created
// where missing and dated again.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool HoldsOnlyDots(const char* path) {
  DIR* d = opendir(path);
  if (!d) return false;
  bool empty = true;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(d);
  return empty;
}

// Removes the plain files of `path`; leaves anything else.
void RemoveFiles(const char* path) {
  DIR* d = opendir(path);
  if (!d) return;
  while (dirent* e = readdir(d))
    if (e->d_type == DT_REG) unlinkat(dirfd(d), e->d_name, 0);
  closedir(d);
}

int Fail(const char* what, const char* path) {
  std::fprintf(stderr, "mkfiles: %s %s: %s\n", what, path,
               std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr,
                 "usage: mkfiles DIR COUNT AGE_DAYS [SUFFIX [fresh]]\n");
    return 2;
  }
  const char* dir = argv[1];
  const long count = std::strtol(argv[2], nullptr, 10);
  const long age_days = std::strtol(argv[3], nullptr, 10);
  const char* suffix = argc >= 5 ? argv[4] : "";
  const bool spread = argc == 6 && std::strcmp(argv[5], "spread") == 0;
  if (argc == 6 && (spread || std::strcmp(argv[5], "fresh") == 0))
    RemoveFiles(dir);

  if (HoldsOnlyDots(dir) && rmdir(dir) != 0) return Fail("rmdir", dir);
  if (mkdir(dir, 0755) != 0 && errno != EEXIST) return Fail("mkdir", dir);
  const int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return Fail("open", dir);

  timespec times[2];
  times[0].tv_sec = std::time(nullptr) - age_days * 86400L;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  // Spread files start at a midnight (UTC), so every set made on one day
  // is the same set, whatever the hour.
  const time_t base =
      spread ? times[0].tv_sec / 86400 * 86400 : times[0].tv_sec;

  char name[288];
  for (long i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "f%07ld%.255s", i, suffix);
    const int fd = openat(dfd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return Fail("create", name);
    if (spread) {
      times[0].tv_sec = base + 2 * i;
      times[1] = times[0];
      if (ftruncate(fd, i % 2000) != 0) return Fail("ftruncate", name);
    }
    if (age_days != 0 && futimens(fd, times) != 0)
      return Fail("futimens", name);
    close(fd);
  }
  close(dfd);
  return 0;
}
