// A helper of the Windows end-to-end tests, run under Wine:
//   tool hold <file> <share> <stop-file>  opens <file> for writing with the
//       share mode <share> (1 read, 2 write, 3 both), prints "held" and keeps
//       it open until <stop-file> exists;
//   tool run <program> <command line>  starts <program> with exactly that
//       command line (unquoted blanks and all) and exits with its exit code;
//   tool attrib <file> <bits>  sets the attribute word to <bits> (decimal);
//   tool find <mask>  prints the name of every plain file the system's own
//       search gives for <mask>, one a line.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "hold") == 0) {
    const HANDLE h = CreateFileA(
        argv[2], GENERIC_WRITE, static_cast<DWORD>(std::atoi(argv[3])), nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      std::printf("error %lu\n", GetLastError());
      return 2;
    }
    std::printf("held\n");
    std::fflush(stdout);
    for (int i = 0;
         i < 600 && GetFileAttributesA(argv[4]) == INVALID_FILE_ATTRIBUTES; ++i)
      Sleep(50);
    CloseHandle(h);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "run") == 0) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(argv[2], argv[3], nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &si, &pi)) {
      std::printf("error %lu\n", GetLastError());
      return 2;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 2;
    GetExitCodeProcess(pi.hProcess, &code);
    return static_cast<int>(code);
  }
  if (argc == 4 && std::strcmp(argv[1], "attrib") == 0)
    return SetFileAttributesA(argv[2], static_cast<DWORD>(std::atoi(argv[3])))
               ? 0
               : 2;
  if (argc == 3 && std::strcmp(argv[1], "find") == 0) {
    WIN32_FIND_DATAA fd;
    const HANDLE h = FindFirstFileA(argv[2], &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        std::printf("%s\n", fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return 0;
  }
  std::fprintf(stderr, "usage: tool hold|run|attrib|find ...\n");
  return 2;
}
