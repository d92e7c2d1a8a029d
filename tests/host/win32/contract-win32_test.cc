// The host seam's contract on the Win32 host, run under Wine in a real
// scratch folder, with the zone (TZ=UTC) and the locale (code page 1252)
// pinned by the test's environment.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/host_contract.h"
#include "host/host_services_contract.h"
#include "host/win32/system-win32.h"
#include "host/win32/win32_calls.h"

namespace fsw::host_contract {
namespace {

// Rig for the host contract's typed tests: each instance works in its own folder under the
// temporary directory, entered through the host's own file system, and removes that folder with
// everything in it when destroyed.
class Win32Rig {
 public:
  static constexpr char kSeparator = '\\';
  static constexpr bool kNamesOpenSteps = false;
  Win32Rig() {
    // The static count and the process id together give each rig a folder name no other rig in any
    // running process uses.
    static int made = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("fsw-contract-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++made));
    std::filesystem::create_directories(dir_);
    // The folder is entered through the host itself, so the contract's relative names resolve
    // inside it; a failure is recorded without stopping construction.
    EXPECT_TRUE(fs_.ChangeDirectory(dir_.string()).Done());
  }
  ~Win32Rig() {
    // Both logs are closed and the current folder moved to the parent first, since an open file or
    // the process's current folder cannot be removed on Windows.
    log_.Close();
    second_.Close();
    std::filesystem::current_path(dir_.parent_path());
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FileSystem& fs() { return fs_; }
  LogFile& log() { return log_; }
  LogFile* second_log() { return &second_; }
  void MakeFile(const std::string& name, const std::string& bytes) {
    // Built from dir_ rather than the current folder, so it works even after a test has entered
    // another folder.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  void MakeDir(const std::string& name) {
    std::filesystem::create_directories(dir_ / name);
  }
  // Everyone allowed to add entries, by the folder's access list.
  bool MakeOpenDir(const std::string& name) {
    MakeDir(name);
    EXPLICIT_ACCESS_A everyone{};
    everyone.grfAccessPermissions = GENERIC_ALL;
    everyone.grfAccessMode = GRANT_ACCESS;
    everyone.grfInheritance = NO_INHERITANCE;
    everyone.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    everyone.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    char world[] = "Everyone";
    everyone.Trustee.ptstrName = world;
    PACL acl = nullptr;
    // With no old list given, the new list holds only the Everyone entry; it replaces the folder's
    // access list and is freed after being applied.
    if (SetEntriesInAclA(1, &everyone, nullptr, &acl) != ERROR_SUCCESS)
      return false;
    std::string path = Absolute(name);
    const DWORD set = SetNamedSecurityInfoA(path.data(), SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, acl, nullptr);
    LocalFree(acl);
    return set == ERROR_SUCCESS;
  }
  void MakeOld(const std::string& name) {
    // Write-attributes access is enough to set times; only the last-write time is changed below.
    HANDLE h = CreateFileA(Absolute(name).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    // May 1975, in ticks of 100 ns since 1601.
    const ULONGLONG ticks = (170000000ULL + 11644473600ULL) * 10000000ULL;
    // The 64-bit tick count split into its low and high 32-bit halves.
    FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
  }
  bool Has(const std::string& name) {
    return GetFileAttributesA(Absolute(name).c_str()) !=
           INVALID_FILE_ATTRIBUTES;
  }
  std::string Content(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // An empty name gives the folder itself; forward slashes become backslashes, so "a/b" becomes
  // dir_\a\b.
  std::string Absolute(const std::string& name) {
    std::string path = dir_.string();
    if (name.empty()) return path;
    path += '\\';
    for (char c : name) path += c == '/' ? '\\' : c;
    return path;
  }

  // Another process's writer as Windows sees one: a handle with write
  // access that shares reading and writing.
  class Writer final : public Holder {
   public:
    // Only an existing file is opened; if that fails h_ holds INVALID_HANDLE_VALUE and the
    // destructor closes nothing.
    explicit Writer(const std::string& path)
        : h_(CreateFileA(path.c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr)) {}
    ~Writer() override {
      if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }

   private:
    HANDLE h_;
  };
  std::unique_ptr<Holder> HoldForWriting(const std::string& name) {
    return std::make_unique<Writer>(Absolute(name));
  }

 private:
  std::filesystem::path dir_;
  Win32LogFile log_;
  Win32LogFile second_;
  // Declared after log_, so log_ already exists when its address is handed to the file system.
  Win32FileSystem fs_{&log_};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, HostContract, Win32Rig);

// The process's command line and program file are the system's, so the
// rig hands the host its own through the call table.
std::wstring started_line;
// Returns the global's own buffer, which stays valid until StartedWith assigns it again.
LPWSTR WINAPI StartedLine() { return started_line.data(); }
// The path has 19 characters: a buffer of 19 or fewer returns its size without writing anything,
// while a buffer of 20 gets the path and its terminator and returns 19.
DWORD WINAPI StartedProgram(HMODULE, LPWSTR at, DWORD size) {
  const std::wstring path = L"C:\\jobs\\nightly.exe";
  if (size <= path.size()) return size;
  path.copy(at, path.size());
  at[path.size()] = L'\0';
  return static_cast<DWORD>(path.size());
}
// Fails as the system would on a refused registration: a null handle, with access denied as the
// last error.
HANDLE WINAPI NoEventLog(LPCWSTR, LPCWSTR) {
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

class Win32ServicesRig {
 public:
  static constexpr char kProgramPath[] = "C:\\jobs\\nightly.exe";
  // The call table is global, so the real calls are put back for whatever test runs next.
  ~Win32ServicesRig() {
    win32.GetCommandLineW = &::GetCommandLineW;
    win32.GetModuleFileNameW = &::GetModuleFileNameW;
  }
  // Quoted as a program starting another one quotes its arguments; none
  // of the cases holds a quote or ends in a backslash.
  CommandLine& StartedWith(const std::vector<std::string>& arguments) {
    // Each argument is quoted and widened byte by byte, so {"a b"} gives "C:\jobs\nightly.exe" "a
    // b".
    started_line = L"\"C:\\jobs\\nightly.exe\"";
    for (const std::string& a : arguments)
      started_line += L" \"" + std::wstring(a.begin(), a.end()) + L"\"";
    win32.GetCommandLineW = &StartedLine;
    win32.GetModuleFileNameW = &StartedProgram;
    return line_;
  }
  ProgramImage& image() { return image_; }
  std::string ImageFile() { return "host_tests.exe"; }
  Regional& regional() { return regional_; }
  const MessageTexts& OutputTexts() { return kCp932Messages; }
  Clock& clock() { return clock_; }
  int ZoneMinutes() { return 0; }
  Console& console() { return console_; }

  // Files made with CREATE_ALWAYS start empty; both are closed before being read, so everything
  // written is on disk when read.
  template <typename Write>
  Streams Captured(Write write) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("fsw-console-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    const auto make = [&](const char* name) {
      return CreateFileA((dir / name).string().c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    };
    const HANDLE out = make("out");
    const HANDLE err = make("err");
    WithStreams(out, err, write);
    CloseHandle(out);
    CloseHandle(err);
    const auto read = [&](const char* name) {
      std::ifstream in(dir / name, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    Streams streams{read("out"), read("err")};
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return streams;
  }
  template <typename Write>
  void Broken(Write write) {
    // A pipe whose read end is closed fails every write, and the event source is refused as well,
    // so no output route succeeds.
    HANDLE reader = nullptr, writer = nullptr;
    if (!CreatePipe(&reader, &writer, nullptr, 0)) return;
    CloseHandle(reader);  // nobody reads
    win32.RegisterEventSourceW = &NoEventLog;
    WithStreams(writer, writer, write);
    win32.RegisterEventSourceW = &::RegisterEventSourceW;
    CloseHandle(writer);
  }

 private:
  // Flushing first keeps output already buffered by the C runtime from landing in the substituted
  // handles.
  template <typename Write>
  static void WithStreams(HANDLE out, HANDLE err, Write write) {
    std::fflush(stdout);
    std::fflush(stderr);
    const HANDLE saved_out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE saved_err = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    SetStdHandle(STD_ERROR_HANDLE, err);
    write();
    SetStdHandle(STD_OUTPUT_HANDLE, saved_out);
    SetStdHandle(STD_ERROR_HANDLE, saved_err);
  }

  Win32CommandLine line_;
  Win32ProgramImage image_;
  Win32Regional regional_;
  Win32Clock clock_;
  Win32Console console_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, HostServicesContract, Win32ServicesRig);

}  // namespace
}  // namespace fsw::host_contract
