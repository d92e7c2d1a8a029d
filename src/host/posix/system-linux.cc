// The Linux answer to where the running program's file is: the link
// /proc/self/exe.
#include <limits.h>
#include <unistd.h>

#include "host/posix/kernel.h"

namespace fsw {

Text OwnProgramPath() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0) return Text();
  return Text(buf, static_cast<std::size_t>(n));
}

}  // namespace fsw
