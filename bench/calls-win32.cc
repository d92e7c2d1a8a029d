// Benchmark, not part of the job: what each check of the deletion costs
// under Wine. Lists FOLDER with FindFirstFileW and deletes every plain file
// in one of five ways, each adding one call to the one before:
//   plain     DeleteFileW by the full name (the open with delete-on-close
//             and the close)
//   handle    open the entry as itself, set its disposition, close: the
//             least any deletion that checks the handle first can cost
//   basic     ... and read its attributes and last-write time
//             (FileBasicInfo) before the disposition
//   type      ... and the handle's type (GetFileType)
//   name      ... and the path the handle stands for (FileNameInfo): every
//             call the job's deletion makes
//   all       open, then attributes, time and path in one query
//             (NtQueryInformationFile's FileAllInformation), disposition,
//             close
//   gone      the calls of `name` and the disposition of POSIX semantics
//             (the plain one where refused, and then not asked again); until
//             one deletion is seen to take, the file's index before the
//             disposition and after the close the name opened again to see
//             the file gone: every call the job's deletion makes, since it
//             counts a deletion only once the entry is gone and trusts the
//             folder's rights once one has gone
//   goneeach  the same, looking after every deletion: what the look costs
//             where Wine scans the folder for a name that is gone
//
// usage: calls.exe plain|handle|basic|type|name|all|gone|goneeach FOLDER
//        (built with MinGW-w64, run under Wine)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

// The query by information class, from ntdll (the classes the kernel32
// calls do not offer).
using QueryFile = LONG(WINAPI*)(HANDLE, void* io_status, void* info,
                                ULONG length, int info_class);
constexpr int kFileAllInformation = 18;
// Where the attributes stand in the answer: after the four times.
constexpr std::size_t kAllAttributesAt = 32;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(
        stderr,
        "usage: calls plain|handle|basic|type|name|all|gone|goneeach FOLDER\n");
    return 2;
  }
  const std::string mode = argv[1];
  const int level = mode == "plain"      ? 0
                    : mode == "handle"   ? 1
                    : mode == "basic"    ? 2
                    : mode == "type"     ? 3
                    : mode == "name"     ? 4
                    : mode == "all"      ? 5
                    : mode == "gone"     ? 6
                    : mode == "goneeach" ? 6
                                         : -1;
  if (level < 0) return 2;
  const bool look_each = mode == "goneeach";
  bool seen_gone = false, posix_disposition = true;
  wchar_t full[MAX_PATH];
  std::wstring folder(argv[2], argv[2] + std::strlen(argv[2]));
  if (GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr) == 0) return 1;
  folder = std::wstring(L"\\\\?\\") + full;
  WIN32_FIND_DATAW fd;
  const HANDLE h = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic,
                                    &fd, FindExSearchNameMatch, nullptr,
                                    FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return 1;
  unsigned long gone = 0;
  alignas(8) unsigned char name_buffer[sizeof(FILE_NAME_INFO) + 2 * 32768];
  do {
    if ((fd.dwFileAttributes & 0x1F) != 0) continue;
    const std::wstring path = folder + L"\\" + fd.cFileName;
    if (level == 0) {
      gone += DeleteFileW(path.c_str()) != 0;
      continue;
    }
    const HANDLE f =
        CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (f == INVALID_HANDLE_VALUE) continue;
    bool ok = true;
    if (level == 5) {
      static const auto query =
          reinterpret_cast<QueryFile>(reinterpret_cast<void*>(GetProcAddress(
              GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
      ULONG_PTR io[2] = {};
      ok = query(f, io, name_buffer, sizeof name_buffer, kFileAllInformation) >=
               0 &&
           *reinterpret_cast<DWORD*>(name_buffer + kAllAttributesAt) ==
               fd.dwFileAttributes;
    } else if (level >= 2) {
      FILE_BASIC_INFO basic{};
      ok = GetFileInformationByHandleEx(f, FileBasicInfo, &basic,
                                        sizeof basic) &&
           basic.FileAttributes == fd.dwFileAttributes;
    }
    if (ok && level >= 3) ok = GetFileType(f) == FILE_TYPE_DISK;
    if (ok && level >= 4)
      ok = GetFileInformationByHandleEx(f, FileNameInfo, name_buffer,
                                        sizeof name_buffer);
    if (ok && level == 6) {
      const bool look = look_each || !seen_gone;
      BY_HANDLE_FILE_INFORMATION was;
      ok = !look || GetFileInformationByHandle(f, &was) != 0;
      // FileDispositionInfoEx, which the headers name for Windows 10 only.
      FILE_DISPOSITION_INFO_EX posix{FILE_DISPOSITION_FLAG_DELETE |
                                     FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
      FILE_DISPOSITION_INFO disposition{TRUE};
      if (ok && posix_disposition &&
          !SetFileInformationByHandle(
              f, static_cast<FILE_INFO_BY_HANDLE_CLASS>(21), &posix,
              sizeof posix))
        posix_disposition = false;
      ok = ok && (posix_disposition ||
                  SetFileInformationByHandle(f, FileDispositionInfo,
                                             &disposition, sizeof disposition));
      CloseHandle(f);
      if (!ok) continue;
      if (!look) {
        ++gone;
        continue;
      }
      const HANDLE again = CreateFileW(
          path.c_str(), FILE_READ_ATTRIBUTES,
          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      BY_HANDLE_FILE_INFORMATION is;
      const bool there = again != INVALID_HANDLE_VALUE &&
                         GetFileInformationByHandle(again, &is) &&
                         is.nFileIndexLow == was.nFileIndexLow &&
                         is.nFileIndexHigh == was.nFileIndexHigh;
      if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
      gone += !there;
      seen_gone = seen_gone || !there;
      continue;
    }
    if (ok) {
      FILE_DISPOSITION_INFO disposition{TRUE};
      gone += SetFileInformationByHandle(f, FileDispositionInfo, &disposition,
                                         sizeof disposition) != 0;
    }
    CloseHandle(f);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  std::printf("%lu deleted\n", gone);
  return 0;
}
