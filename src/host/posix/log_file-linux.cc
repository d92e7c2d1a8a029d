// The Linux answer to who holds the log's lock: the kernel's list of locks
// in /proc/locks, and each holder's program file in /proc/PID/exe.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/posix/kernel.h"

namespace fsw {

std::vector<long> ExclusiveFlockHolders(const Text& proc_locks,
                                        unsigned major_number,
                                        unsigned minor_number,
                                        std::uint64_t inode) {
  std::vector<long> out;
  std::size_t at = 0;
  while (at < proc_locks.size()) {
    std::size_t end = proc_locks.find('\n', at);
    if (end == Text::npos) end = proc_locks.size();
    const Text line = proc_locks.substr(at, end - at);
    at = end + 1;
    char kind[16], mode[16], access[16];
    long pid = 0;
    unsigned maj = 0, min = 0;
    unsigned long long ino = 0;
    int id = 0;
    // "1: FLOCK  ADVISORY  WRITE 4321 08:01:123456 0 EOF"; a waiter's line
    // ("1: -> FLOCK ...") does not read as one.
    if (std::sscanf(line.c_str(), "%d: %15s %15s %15s %ld %x:%x:%llu", &id,
                    kind, mode, access, &pid, &maj, &min, &ino) != 8)
      continue;
    if (std::strcmp(kind, "FLOCK") == 0 && std::strcmp(access, "WRITE") == 0 &&
        maj == major_number && min == minor_number && ino == inode)
      out.push_back(pid);
  }
  return out;
}

namespace {

// Whether the process `pid` runs this very program file.
bool RunsThisProgram(long pid) {
  struct stat self, other;
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  return stat("/proc/self/exe", &self) == 0 && stat(exe.c_str(), &other) == 0 &&
         self.st_dev == other.st_dev && self.st_ino == other.st_ino;
}

}  // namespace

bool HeldByThisProgram(dev_t device, ino_t inode) {
  Text locks;
  if (FILE* f = std::fopen("/proc/locks", "re")) {
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
      locks.append(chunk, n);
    std::fclose(f);
  }
  for (const long pid :
       ExclusiveFlockHolders(locks, major(device), minor(device),
                             static_cast<std::uint64_t>(inode)))
    if (RunsThisProgram(pid)) return true;
  return false;
}

}  // namespace fsw
