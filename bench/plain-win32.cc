// Benchmark baseline, not part of the job: the plain loop a Windows job
// would be without its checks. Lists FOLDER with FindFirstFileA and, with
// "sweep", deletes each plain file last written before 2024 with DeleteFileA
// by its listed name; "list" only lists and tests each entry the same way.
//
// usage: plain.exe list|sweep FOLDER   (built with MinGW-w64, run under Wine)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: plain list|sweep FOLDER\n");
    return 2;
  }
  const bool sweep = std::strcmp(argv[1], "sweep") == 0;
  const std::string folder = argv[2];
  WIN32_FIND_DATAA fd;
  const HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 1;
  unsigned long gone = 0, seen = 0;
  do {
    ++seen;
    if ((fd.dwFileAttributes & 0x1F) != 0) continue;
    FILETIME local;
    WORD date = 0, time = 0;
    FileTimeToLocalFileTime(&fd.ftLastWriteTime, &local);
    FileTimeToDosDateTime(&local, &date, &time);
    if ((date >> 9) + 1980 >= 2024) continue;
    if (sweep && DeleteFileA((folder + "\\" + fd.cFileName).c_str())) ++gone;
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  std::printf("%lu listed, %lu deleted\n", seen, gone);
  return 0;
}
