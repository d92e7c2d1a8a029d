// The host seam's contract on the Win32 host, run under Wine in a real
// scratch folder.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "host/host_contract.h"
#include "host/win32/system-win32.h"

namespace fsw::host_contract {
namespace {

class Win32Rig {
 public:
  static constexpr char kSeparator = '\\';
  Win32Rig() {
    static int made = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("fsw-contract-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++made));
    std::filesystem::create_directories(dir_);
    EXPECT_TRUE(fs_.ChangeDirectory(dir_.string()).Done());
  }
  ~Win32Rig() {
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
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  void MakeDir(const std::string& name) { std::filesystem::create_directories(dir_ / name); }
  void MakeOld(const std::string& name) {
    HANDLE h = CreateFileA(Absolute(name).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    // May 1975, in ticks of 100 ns since 1601.
    const ULONGLONG ticks = (170000000ULL + 11644473600ULL) * 10000000ULL;
    FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
  }
  bool Has(const std::string& name) {
    return GetFileAttributesA(Absolute(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::string Content(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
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
    explicit Writer(const std::string& path)
        : h_(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr)) {}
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
  Win32FileSystem fs_{&log_};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, HostContract, Win32Rig);

}  // namespace
}  // namespace fsw::host_contract
