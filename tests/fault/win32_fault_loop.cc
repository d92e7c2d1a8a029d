// Every Win32 call of five representative runs failed in turn, in-process,
// over real folders of the Wine drive: the real Win32 host with one entry of
// its call table swapped for one that fails its Nth call with a chosen error
// code. Each faulted run is held against the untouched run of the same
// folder. Prints the outcome table; exits 1 on any broken check.
//
// usage: win32_fault_loop [--quiet] [--case NAME]   (run under Wine)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/win32/system-win32.h"
#include "host/win32/win32_calls.h"
#include "run/program_info.h"
#include "run/run.h"

namespace {

using fsw::win32;

// ------------------------------------------------------------ the faults

enum Kind {
  kCreateFile,
  kReadFile,
  kWriteFile,
  kCloseHandle,
  kGetFileSize,
  kGetFileType,
  kFindFirst,
  kFindNext,
  kFindClose,
  kSetCurrentDirectory,
  kGetCurrentDirectory,
  kFileInfo,
  kSetDisposition,
  kLocaleInfo,
  kTimeToSystem,
  kTimeToLocal,
  kLinkInfo,
  kSetEndOfFile,
  kFullPath,
  kToWide,
  kToAnsi,
  kSecurityInfo,
  kTokenInfo,
  kRegisterEvent,
  kReportEvent,
  kDeregisterEvent,
  kKinds
};

struct KindInfo {
  const char* name;
  std::vector<DWORD> errors;
};

// The error codes each call can really give.
const KindInfo kKindInfo[kKinds] = {
    {"CreateFileW",
     {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_NOT_READY,
      ERROR_NETNAME_DELETED, ERROR_DISK_FULL, ERROR_INVALID_PARAMETER}},
    {"ReadFile",
     {ERROR_LOCK_VIOLATION, ERROR_HANDLE_EOF, ERROR_NETNAME_DELETED,
      ERROR_NOT_READY}},
    {"WriteFile",
     {ERROR_DISK_FULL, ERROR_LOCK_VIOLATION, ERROR_NETNAME_DELETED,
      ERROR_ACCESS_DENIED}},
    {"CloseHandle", {ERROR_DISK_FULL, ERROR_NETNAME_DELETED}},
    {"GetFileSizeEx", {ERROR_ACCESS_DENIED, ERROR_NETNAME_DELETED}},
    {"GetFileType", {ERROR_INVALID_PARAMETER}},
    {"FindFirstFileExW",
     {ERROR_ACCESS_DENIED, ERROR_NOT_READY, ERROR_NETNAME_DELETED,
      ERROR_INVALID_PARAMETER}},
    {"FindNextFileW",
     {ERROR_ACCESS_DENIED, ERROR_NETNAME_DELETED, ERROR_NOT_READY,
      ERROR_INVALID_PARAMETER}},
    {"FindClose", {ERROR_INVALID_PARAMETER}},
    {"SetCurrentDirectoryW",
     {ERROR_ACCESS_DENIED, ERROR_NOT_READY, ERROR_NETNAME_DELETED}},
    {"GetCurrentDirectoryW", {ERROR_NOT_READY}},
    {"GetFileInformationByHandleEx",
     {ERROR_ACCESS_DENIED, ERROR_NETNAME_DELETED, ERROR_INVALID_PARAMETER}},
    {"SetFileInformationByHandle",
     {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_NETNAME_DELETED}},
    {"GetLocaleInfoA", {ERROR_INVALID_PARAMETER}},
    {"FileTimeToSystemTime", {ERROR_INVALID_PARAMETER}},
    {"SystemTimeToTzSpecificLocalTime", {ERROR_INVALID_PARAMETER}},
    {"GetFileInformationByHandle",
     {ERROR_ACCESS_DENIED, ERROR_NETNAME_DELETED, ERROR_INVALID_PARAMETER}},
    {"SetEndOfFile",
     {ERROR_ACCESS_DENIED, ERROR_LOCK_VIOLATION, ERROR_DISK_FULL,
      ERROR_NETNAME_DELETED}},
    {"GetFullPathNameW", {ERROR_INVALID_PARAMETER}},
    {"MultiByteToWideChar", {ERROR_INSUFFICIENT_BUFFER}},
    {"WideCharToMultiByte", {ERROR_INSUFFICIENT_BUFFER}},
    {"GetSecurityInfo", {ERROR_ACCESS_DENIED}},
    {"GetTokenInformation", {ERROR_ACCESS_DENIED}},
    {"RegisterEventSourceW", {ERROR_ACCESS_DENIED, RPC_S_SERVER_UNAVAILABLE}},
    {"ReportEventW", {ERROR_LOG_FILE_FULL, ERROR_INVALID_HANDLE}},
    {"DeregisterEventSource", {ERROR_INVALID_HANDLE}},
};

struct Armed {
  int kind = -1;
  long nth = 0;
  DWORD error = 0;
  long calls[kKinds] = {};
  bool fired = false;
  std::string fired_on;  // the search pattern, for a failed search call
} armed;

// Counts the call; true (with the error set) when it is the one to fail.
bool Hit(int kind) {
  ++armed.calls[kind];
  if (armed.kind != kind || armed.calls[kind] != armed.nth) return false;
  armed.fired = true;
  ::SetLastError(armed.error);
  return true;
}

std::map<HANDLE, std::string> search_patterns;

HANDLE WINAPI FCreateFileW(LPCWSTR a, DWORD b, DWORD c, LPSECURITY_ATTRIBUTES d,
                           DWORD e, DWORD f, HANDLE g) {
  return Hit(kCreateFile) ? INVALID_HANDLE_VALUE
                          : ::CreateFileW(a, b, c, d, e, f, g);
}
BOOL WINAPI FReadFile(HANDLE a, LPVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e) {
  return Hit(kReadFile) ? FALSE : ::ReadFile(a, b, c, d, e);
}
BOOL WINAPI FWriteFile(HANDLE a, LPCVOID b, DWORD c, LPDWORD d,
                       LPOVERLAPPED e) {
  return Hit(kWriteFile) ? FALSE : ::WriteFile(a, b, c, d, e);
}
// A failed close still closes: the host may not call it twice.
BOOL WINAPI FCloseHandle(HANDLE a) {
  if (!Hit(kCloseHandle)) return ::CloseHandle(a);
  const DWORD error = ::GetLastError();
  ::CloseHandle(a);
  ::SetLastError(error);
  return FALSE;
}
BOOL WINAPI FGetFileSizeEx(HANDLE a, PLARGE_INTEGER b) {
  return Hit(kGetFileSize) ? FALSE : ::GetFileSizeEx(a, b);
}
DWORD WINAPI FGetFileType(HANDLE a) {
  return Hit(kGetFileType) ? FILE_TYPE_UNKNOWN : ::GetFileType(a);
}
// The folder a listing is of, as the host named it.
std::string FolderOf(LPCWSTR pattern) {
  std::wstring p(pattern);
  const std::size_t cut = p.find_last_of(L'\\');
  return cut == std::wstring::npos ? std::string()
                                   : std::string(p.begin(), p.begin() + cut);
}
HANDLE WINAPI FFindFirstFileExW(LPCWSTR a, FINDEX_INFO_LEVELS b, LPVOID c,
                                FINDEX_SEARCH_OPS d, LPVOID e, DWORD f) {
  if (Hit(kFindFirst)) {
    armed.fired_on = FolderOf(a);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE h = ::FindFirstFileExW(a, b, c, d, e, f);
  if (h != INVALID_HANDLE_VALUE) search_patterns[h] = FolderOf(a);
  return h;
}
BOOL WINAPI FFindNextFileW(HANDLE a, LPWIN32_FIND_DATAW b) {
  if (Hit(kFindNext)) {
    armed.fired_on = search_patterns[a];
    return FALSE;
  }
  return ::FindNextFileW(a, b);
}
BOOL WINAPI FFindClose(HANDLE a) {
  search_patterns.erase(a);
  if (!Hit(kFindClose)) return ::FindClose(a);
  ::FindClose(a);
  ::SetLastError(armed.error);
  return FALSE;
}
BOOL WINAPI FSetCurrentDirectoryW(LPCWSTR a) {
  return Hit(kSetCurrentDirectory) ? FALSE : ::SetCurrentDirectoryW(a);
}
DWORD WINAPI FGetCurrentDirectoryW(DWORD a, LPWSTR b) {
  return Hit(kGetCurrentDirectory) ? 0 : ::GetCurrentDirectoryW(a, b);
}
BOOL WINAPI FGetFileInformationByHandleEx(HANDLE a, FILE_INFO_BY_HANDLE_CLASS b,
                                          LPVOID c, DWORD d) {
  return Hit(kFileInfo) ? FALSE : ::GetFileInformationByHandleEx(a, b, c, d);
}
BOOL WINAPI FSetFileInformationByHandle(HANDLE a, FILE_INFO_BY_HANDLE_CLASS b,
                                        LPVOID c, DWORD d) {
  return Hit(kSetDisposition) ? FALSE
                              : ::SetFileInformationByHandle(a, b, c, d);
}
int WINAPI FGetLocaleInfoA(LCID a, LCTYPE b, LPSTR c, int d) {
  return Hit(kLocaleInfo) ? 0 : ::GetLocaleInfoA(a, b, c, d);
}
BOOL WINAPI FFileTimeToSystemTime(const FILETIME* a, LPSYSTEMTIME b) {
  return Hit(kTimeToSystem) ? FALSE : ::FileTimeToSystemTime(a, b);
}
BOOL WINAPI FSystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* a,
                                             const SYSTEMTIME* b,
                                             LPSYSTEMTIME c) {
  return Hit(kTimeToLocal) ? FALSE : ::SystemTimeToTzSpecificLocalTime(a, b, c);
}

BOOL WINAPI FGetFileInformationByHandle(HANDLE a,
                                        LPBY_HANDLE_FILE_INFORMATION b) {
  return Hit(kLinkInfo) ? FALSE : ::GetFileInformationByHandle(a, b);
}
BOOL WINAPI FSetEndOfFile(HANDLE a) {
  return Hit(kSetEndOfFile) ? FALSE : ::SetEndOfFile(a);
}
DWORD WINAPI FGetFullPathNameW(LPCWSTR a, DWORD b, LPWSTR c, LPWSTR* d) {
  return Hit(kFullPath) ? 0 : ::GetFullPathNameW(a, b, c, d);
}
int WINAPI FMultiByteToWideChar(UINT a, DWORD b, LPCCH c, int d, LPWSTR e,
                                int f) {
  return Hit(kToWide) ? 0 : ::MultiByteToWideChar(a, b, c, d, e, f);
}
int WINAPI FWideCharToMultiByte(UINT a, DWORD b, LPCWCH c, int d, LPSTR e,
                                int f, LPCCH g, LPBOOL h) {
  return Hit(kToAnsi) ? 0 : ::WideCharToMultiByte(a, b, c, d, e, f, g, h);
}
DWORD WINAPI FGetSecurityInfo(HANDLE a, SE_OBJECT_TYPE b,
                              SECURITY_INFORMATION c, PSID* d, PSID* e, PACL* f,
                              PACL* g, PSECURITY_DESCRIPTOR* h) {
  if (Hit(kSecurityInfo)) return armed.error;
  return ::GetSecurityInfo(a, b, c, d, e, f, g, h);
}
BOOL WINAPI FGetTokenInformation(HANDLE a, TOKEN_INFORMATION_CLASS b, LPVOID c,
                                 DWORD d, PDWORD e) {
  return Hit(kTokenInfo) ? FALSE : ::GetTokenInformation(a, b, c, d, e);
}

// The event log as a record: Wine keeps none. What each run reported, with
// its type, as the host handed it over.
struct Event {
  WORD type;
  std::string line;
};
std::vector<Event> events;
int event_sources_open = 0;

HANDLE WINAPI FRegisterEventSourceW(LPCWSTR server, LPCWSTR source) {
  if (Hit(kRegisterEvent)) return nullptr;
  if (server != nullptr || std::wstring(source) != L"foldersweep")
    return nullptr;
  ++event_sources_open;
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0xE7E7));
}
BOOL WINAPI FReportEventW(HANDLE h, WORD type, WORD, DWORD, PSID, WORD count,
                          DWORD, LPCWSTR* strings, LPVOID) {
  if (Hit(kReportEvent)) return FALSE;
  if (h != reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0xE7E7)) ||
      count != 1)
    return FALSE;
  std::string line;
  for (const wchar_t* p = strings[0]; *p; ++p) line += static_cast<char>(*p);
  events.push_back(Event{type, line});
  return TRUE;
}
BOOL WINAPI FDeregisterEventSource(HANDLE) {
  --event_sources_open;  // released even when it says it failed
  return Hit(kDeregisterEvent) ? FALSE : TRUE;
}

// The clock is pinned and the command line names the job.
void WINAPI PinnedLocalTime(LPSYSTEMTIME st) {
  *st = SYSTEMTIME{2024, 3, 4, 7, 21, 5, 3, 0};
}
LPWSTR WINAPI JobCommandLine() {
  static wchar_t line[] = L"foldersweep.exe night";
  return line;
}
LPWSTR WINAPI TwoArgumentLine() {
  static wchar_t line[] = L"foldersweep.exe night \"a b\"";
  return line;
}

// Every argument the job reads comes through the table, or a fault the loop
// arms there would miss the reads that go past it.
bool CommandLineReadThroughTable() {
  win32.GetCommandLineW = &TwoArgumentLine;
  fsw::Win32CommandLine line;
  const bool through =
      line.Argument1() == "night" &&
      line.Arguments() == std::vector<fsw::Text>{"night", "a b"};
  win32.GetCommandLineW = &JobCommandLine;
  return through;
}

void InstallTable() {
  win32 = fsw::Win32Calls{};
  win32.GetLocalTime = &PinnedLocalTime;
  win32.GetCommandLineW = &JobCommandLine;
  win32.CreateFileW = &FCreateFileW;
  win32.ReadFile = &FReadFile;
  win32.WriteFile = &FWriteFile;
  win32.CloseHandle = &FCloseHandle;
  win32.GetFileSizeEx = &FGetFileSizeEx;
  win32.GetFileType = &FGetFileType;
  win32.FindFirstFileExW = &FFindFirstFileExW;
  win32.FindNextFileW = &FFindNextFileW;
  win32.FindClose = &FFindClose;
  win32.SetCurrentDirectoryW = &FSetCurrentDirectoryW;
  win32.GetCurrentDirectoryW = &FGetCurrentDirectoryW;
  win32.GetFileInformationByHandleEx = &FGetFileInformationByHandleEx;
  win32.SetFileInformationByHandle = &FSetFileInformationByHandle;
  win32.GetFileInformationByHandle = &FGetFileInformationByHandle;
  win32.SetEndOfFile = &FSetEndOfFile;
  win32.GetFullPathNameW = &FGetFullPathNameW;
  win32.MultiByteToWideChar = &FMultiByteToWideChar;
  win32.WideCharToMultiByte = &FWideCharToMultiByte;
  win32.GetSecurityInfo = &FGetSecurityInfo;
  win32.GetTokenInformation = &FGetTokenInformation;
  win32.GetLocaleInfoA = &FGetLocaleInfoA;
  win32.FileTimeToSystemTime = &FFileTimeToSystemTime;
  win32.SystemTimeToTzSpecificLocalTime = &FSystemTimeToTzSpecificLocalTime;
  win32.RegisterEventSourceW = &FRegisterEventSourceW;
  win32.ReportEventW = &FReportEventW;
  win32.DeregisterEventSource = &FDeregisterEventSource;
}

// ----------------------------------------------------- folders and runs

// What a scenario lays out, below a fresh scratch folder.
struct File {
  const char* path;  // backslashes; a trailing one makes a folder
  bool old;          // dated 2020, else the day before the pinned clock
  const char* bytes;
};

struct Scenario {
  const char* name;
  std::vector<File> files;
};

const char kEveryKey[] =
    "[Folder]\r\nFolderName=t\r\nOffFile=keep*, *.ini, \"a b\", sub\\*.txt\r\n"
    "[Period]\r\nPreservePeriod=7\r\n";

// What an earlier run left in the log: a run that empties it shows none of
// it, one refused the log leaves all of it.
const char kEarlierLog[] = "an earlier run's log\r\n";

std::vector<Scenario> Scenarios() {
  return {
      {"settings missing", {{"t\\", true, ""}, {"t\\old1", true, "x"}}},
      {"empty FolderName",
       {{"night.ini", true, "[Folder]\r\nFolderName=\r\n"},
        {"t\\", true, ""},
        {"t\\old1", true, "x"}}},
      {"folder missing",
       {{"night.ini", true, "[Folder]\r\nFolderName=nosuch\r\n"},
        {"t\\old1", true, "x"}}},
      {"sweep under settings that mislead",
       {{"night.ini", true,
         "[Folder]\r\nFolderName=t\r\nOffFile=a;b\r\n[Period]\r\nPreserveDays="
         "30\r\n"},
        {"t\\", true, ""},
        {"t\\old1", true, "x"},
        {"t\\a;b", true, "x"}}},
      {"sweep, masks and every key",
       {{"night.ini", true, kEveryKey},
        {"t\\", true, ""},
        {"t\\old1", true, "x"},
        {"t\\old2.dat", true, "x"},
        {"t\\old3", true, "x"},
        {"t\\keep1", true, "x"},
        {"t\\a b", true, "x"},
        {"t\\x.ini", true, "x"},
        {"t\\a.txt", true, "x"},
        {"t\\new1", false, "x"},
        {"t\\sub\\", true, ""},
        {"t\\sub\\a.txt", true, "x"}}},
      {"sweep, masks naming only a subfolder",
       {{"night.ini", true,
         "[Folder]\r\nFolderName=t\r\nOffFile=sub\\*.dat\r\n"},
        {"t\\", true, ""},
        {"t\\p.dat", true, "x"},
        {"t\\q.dat", true, "x"},
        {"t\\r", true, "x"},
        {"t\\sub\\", true, ""},
        {"t\\sub\\p.dat", true, "x"}}},
      {"sweep over an earlier log",
       {{"night.ini", true, "[Folder]\r\nFolderName=t\r\n"},
        {"night.log", true, kEarlierLog},
        {"t\\", true, ""},
        {"t\\old1", true, "x"},
        {"t\\new1", false, "x"}}},
  };
}

void SetTime(const std::string& path, bool old, bool folder) {
  SYSTEMTIME st = old ? SYSTEMTIME{2020, 1, 3, 1, 12, 0, 0, 0}
                      : SYSTEMTIME{2024, 3, 3, 6, 12, 0, 0, 0};
  FILETIME ft;
  ::SystemTimeToFileTime(&st, &ft);
  const HANDLE h = ::CreateFileA(
      path.c_str(), FILE_WRITE_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
      folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  ::SetFileTime(h, nullptr, nullptr, &ft);
  ::CloseHandle(h);
}

void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA fd;
  const HANDLE h = ::FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string n = fd.cFileName;
      if (n == "." || n == "..") continue;
      const std::string p = dir + "\\" + n;
      ::SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(p);
      else
        ::DeleteFileA(p.c_str());
    } while (::FindNextFileA(h, &fd));
    ::FindClose(h);
  }
  ::RemoveDirectoryA(dir.c_str());
}

void Lay(const std::string& root, const Scenario& s) {
  RemoveTree(root);
  ::CreateDirectoryA(root.c_str(), nullptr);
  for (const File& f : s.files) {
    std::string p = root + "\\" + f.path;
    if (p.back() == '\\') {
      p.pop_back();
      ::CreateDirectoryA(p.c_str(), nullptr);
      continue;
    }
    const HANDLE h =
        ::CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done;
    ::WriteFile(h, f.bytes, static_cast<DWORD>(std::strlen(f.bytes)), &done,
                nullptr);
    ::CloseHandle(h);
    SetTime(p, f.old, false);
  }
  for (const File& f : s.files) {
    std::string p = root + "\\" + f.path;
    if (p.back() == '\\') {
      p.pop_back();
      SetTime(p, f.old, true);
    }
  }
}

std::set<std::string> FilesBelow(const std::string& dir,
                                 const std::string& prefix = "") {
  std::set<std::string> out;
  WIN32_FIND_DATAA fd;
  const HANDLE h = ::FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::string n = fd.cFileName;
    if (n == "." || n == "..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      for (const std::string& x : FilesBelow(dir + "\\" + n, prefix + n + "\\"))
        out.insert(x);
    } else {
      out.insert(prefix + n);
    }
  } while (::FindNextFileA(h, &fd));
  ::FindClose(h);
  return out;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, 7, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return bytes;
  char buf[4096];
  DWORD n;
  while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
    bytes.append(buf, n);
  ::CloseHandle(h);
  return bytes;
}

// The standard streams captured; the event log through the real host's
// calls, which the table hands to the record above.
class CapturedConsole final : public fsw::Console {
 public:
  void WriteStdout(const fsw::Text& bytes) override { text += bytes; }
  void WriteStderr(const fsw::Text& bytes) override { errors += bytes; }
  void WriteEvent(fsw::EventLevel level, const fsw::Text& line) override {
    real_.WriteEvent(level, line);
  }
  std::string text;
  std::string errors;  // the notices and failure lines

 private:
  fsw::Win32Console real_;
};

struct Outcome {
  int rc = 0;
  std::string out;
  std::string errors;            // standard error
  std::vector<Event> events;     // what went to the event log
  std::vector<std::string> log;  // lines, stamps masked
  std::vector<std::string> raw;  // lines as written
  bool log_whole = false;        // ends with CR LF
  std::set<std::string> before;  // files below the scratch folder at the start
  std::set<std::string> left;    // and at the end, the log not counted
  bool log_kept = false;         // an earlier log still as it was laid
};

std::vector<std::string> LogLines(const std::string& bytes, bool* whole,
                                  std::vector<std::string>* raw) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    std::string line =
        bytes.substr(at, end == std::string::npos ? end : end - at);
    raw->push_back(line);
    const std::size_t stamp = line.find(" <");
    if ((line.rfind("Start of ", 0) == 0 || line.rfind("End of ", 0) == 0) &&
        stamp != std::string::npos)
      line = line.substr(0, stamp) + " <stamp>";
    lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 2;
  }
  *whole = bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0;
  return lines;
}

Outcome Run(const std::string& root, const Scenario& s) {
  Lay(root, s);
  Outcome o;
  o.before = FilesBelow(root);
  const bool earlier_log = o.before.erase("night.log") != 0;
  ::SetCurrentDirectoryA(root.c_str());
  search_patterns.clear();
  events.clear();
  {
    fsw::Win32CommandLine command_line;
    fsw::Win32Regional regional;
    fsw::Win32Clock clock;
    CapturedConsole console;
    fsw::Win32LogFile log;
    fsw::Win32FileSystem fs(&log);
    fsw::Win32ProgramImage image;
    fsw::Host host{.command_line = command_line,
                   .regional = regional,
                   .clock = clock,
                   .console = console,
                   .fs = fs,
                   .log = log,
                   .image = image};
    o.rc =
        fsw::RunJob(host, regional.LoadProfile(), nullptr, fsw::Program::kJob);
    o.out = console.text;
    o.errors = console.errors;
  }
  o.events = events;
  const int kind = armed.kind;
  armed.kind = -1;  // the checks themselves run untouched
  ::SetCurrentDirectoryA(root.c_str());
  ::SetCurrentDirectoryA("..");
  const std::string log_bytes = ReadAll(root + "\\night.log");
  o.log_kept = earlier_log && log_bytes == kEarlierLog;
  o.log = LogLines(log_bytes, &o.log_whole, &o.raw);
  o.left = FilesBelow(root);
  o.left.erase("night.log");
  armed.kind = kind;
  return o;
}

// The report: a known failure kind, two lines, the second ending CR LF.
bool IsReport(const std::string& out) {
  static const char* kinds[] = {"EInOutError", "EFOpenError", "EConvertError",
                                "EOutOfMemory"};
  bool known = false;
  for (const char* k : kinds) known |= out.rfind(k, 0) == 0;
  return known && std::count(out.begin(), out.end(), '\n') == 2 &&
         out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0;
}

bool IsEventCall(int kind) {
  return kind == kRegisterEvent || kind == kReportEvent ||
         kind == kDeregisterEvent;
}

// Each line of standard error went to the event log as well, in order:
// a failure line as an error, a notice as a warning.
std::vector<std::string> CheckEvents(const Outcome& o) {
  std::vector<std::string> broken;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < o.errors.size();) {
    const std::size_t end = o.errors.find("\r\n", at);
    if (end == std::string::npos) {
      broken.push_back("a line of standard error without CR LF");
      break;
    }
    lines.push_back(o.errors.substr(at, end - at));
    at = end + 2;
  }
  if (lines.size() != o.events.size()) {
    broken.push_back(std::to_string(lines.size()) +
                     " lines on standard error, " +
                     std::to_string(o.events.size()) + " events");
    return broken;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != o.events[i].line)
      broken.push_back("event text: " + o.events[i].line);
    const WORD want = o.rc == 1 && i + 1 == lines.size()
                          ? EVENTLOG_ERROR_TYPE
                          : EVENTLOG_WARNING_TYPE;
    if (o.events[i].type != want && o.events[i].type != EVENTLOG_ERROR_TYPE)
      broken.push_back("event type " + std::to_string(o.events[i].type) + ": " +
                       lines[i]);
  }
  return broken;
}

// The broken checks of one faulted run, empty when it passed.
std::vector<std::string> Check(const Outcome& base, const Outcome& o,
                               int kind) {
  std::vector<std::string> broken;
  if (event_sources_open != 0)
    broken.push_back("an event source left registered");
  // A failed event write changes nothing else of the run.
  if (IsEventCall(kind)) {
    if (o.rc != base.rc || o.out != base.out || o.errors != base.errors ||
        o.log != base.log || o.left != base.left)
      broken.push_back("a failed event write changed the run");
    return broken;
  }
  if (o.rc != 0 && o.rc != 1)
    broken.push_back("exit code " + std::to_string(o.rc));
  if (o.rc == 0 && !o.out.empty())
    broken.push_back("output after a complete run");
  if (o.rc == 1 && !IsReport(o.out))
    broken.push_back("no report, or more: " + o.out);
  // A log that could not be opened is left as the earlier run left it, and
  // the run stops before it deletes anything.
  if (o.log_kept) {
    if (o.rc != 1) broken.push_back("the earlier log kept, yet no failure");
    for (const std::string& f : o.before)
      if (!o.left.count(f)) broken.push_back("deleted without a log: " + f);
    return broken;
  }
  const std::set<std::string> lines(base.log.begin(), base.log.end());
  // A deletion the fault made fail changes the count, which is held against
  // the files really gone below; a refused folder is the folder-missing exit.
  // A lost block leaves pieces of lines: each must be a piece of one.
  if (kind == kWriteFile) {
    for (const std::string& l : o.raw) {
      bool piece = false;
      for (const std::string& b : base.raw)
        piece |= b.find(l) != std::string::npos;
      if (!piece) broken.push_back("log text not in the untouched run: " + l);
    }
  }
  for (const std::string& l : o.log) {
    if (kind == kWriteFile) break;
    if (lines.count(l) || l.rfind(" -- DelCount: ", 0) == 0) continue;
    // A folder that cannot be entered, or whose path cannot be checked for
    // links, is the folder-missing exit.
    // The walk opens and looks at every part of the path.
    if ((kind == kSetCurrentDirectory || kind == kFullPath ||
         kind == kCreateFile || kind == kFileInfo || kind == kToWide ||
         kind == kSecurityInfo || kind == kLinkInfo) &&
        l.rfind(" -- NotFound Target-Folder (", 0) == 0)
      continue;
    // The existence test can only say no, as the settings-missing exit.
    if ((kind == kFindFirst || kind == kToWide || kind == kFullPath) &&
        l.rfind(" -- NotFound Ini-File (", 0) == 0)
      continue;
    broken.push_back("log line not in the untouched run: " + l);
  }
  // The log can still be written unless the fault hit its writes.
  if (!o.log.empty() && kind != kWriteFile &&
      (!o.log_whole || o.log.back().rfind("End of ", 0) != 0))
    broken.push_back("no end line");
  for (const std::string& f : base.left)
    if (!o.left.count(f))
      broken.push_back("deleted what the untouched run keeps: " + f);
  long gone = 0;
  for (const std::string& f : o.before) gone += o.left.count(f) == 0;
  long logged = 0;
  for (const std::string& l : o.log) {
    if (l.rfind(" -- Delete: ", 0) == 0) {
      ++logged;
      if (o.left.count("t\\" + l.substr(12)))
        broken.push_back("logged as deleted but still there: " + l.substr(12));
    }
    if (l.rfind(" -- DelCount: ", 0) == 0 && std::stol(l.substr(14)) != gone)
      broken.push_back("count line " + l + " but " + std::to_string(gone) +
                       " gone");
  }
  if (kind != kWriteFile && logged != gone)
    broken.push_back(std::to_string(gone) + " gone but " +
                     std::to_string(logged) + " delete lines");
  // A mask's folder whose listing broke off stops the run before any deletion.
  const std::string& on = armed.fired_on;
  const bool mask_listing =
      on.size() >= 4 && on.compare(on.size() - 4, 4, "\\sub") == 0;
  if (kind == kFindNext && mask_listing && gone != 0)
    broken.push_back("a mask's listing broke off (" + armed.fired_on +
                     ") yet files were deleted");
  // A conversion that fails leaves an event its text.
  if (kind != kToWide)
    for (const std::string& b : CheckEvents(o)) broken.push_back(b);
  return broken;
}

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quiet") == 0) quiet = true;
    if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc) only = argv[++i];
  }
  char cwd[MAX_PATH];
  ::GetCurrentDirectoryA(MAX_PATH, cwd);
  const std::string root = std::string(cwd) + "\\win32-fault-scratch";
  InstallTable();

  long injected = 0, failures = 0;
  if (!CommandLineReadThroughTable()) {
    std::printf("BROKEN the command line was read past the call table\n");
    ++failures;
  }
  std::printf("%-40s %-32s %8s %6s %6s %6s\n", "run", "call", "faults", "exit0",
              "exit1", "broken");
  for (const Scenario& s : Scenarios()) {
    if (!only.empty() && only != s.name) continue;
    armed = Armed{};
    const Outcome base = Run(root, s);
    for (const std::string& b : CheckEvents(base)) {
      std::printf("BROKEN %s untouched: %s\n", s.name, b.c_str());
      ++failures;
    }
    long reached[kKinds];
    std::copy(std::begin(armed.calls), std::end(armed.calls), reached);
    for (int kind = 0; kind < kKinds; ++kind) {
      long faults = 0, exit0 = 0, exit1 = 0, bad = 0;
      for (DWORD error : kKindInfo[kind].errors) {
        for (long nth = 1;; ++nth) {
          armed = Armed{};
          armed.kind = kind;
          armed.nth = nth;
          armed.error = error;
          const Outcome o = Run(root, s);
          if (!armed.fired) break;  // the run no longer reaches it
          ++faults;
          (o.rc == 0 ? exit0 : exit1)++;
          const std::vector<std::string> broken = Check(base, o, kind);
          if (!broken.empty()) {
            ++bad;
            std::printf("BROKEN %s / %s #%ld error %lu:\n", s.name,
                        kKindInfo[kind].name, nth, error);
            for (const std::string& b : broken)
              std::printf("    %s\n", b.c_str());
          }
        }
      }
      injected += faults;
      failures += bad;
      if (reached[kind] > 0 || faults > 0)
        if (!quiet || bad)
          std::printf("%-40s %-32s %8ld %6ld %6ld %6ld\n", s.name,
                      kKindInfo[kind].name, faults, exit0, exit1, bad);
    }
  }
  win32 = fsw::Win32Calls{};
  ::SetCurrentDirectoryA(cwd);
  RemoveTree(root);
  std::printf("%ld faults injected, %ld broke a check\n", injected, failures);
  return failures == 0 && injected > 0 ? 0 : 1;
}
