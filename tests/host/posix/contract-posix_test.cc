// The host seam's contract on the POSIX host, in a real scratch folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "host/host_contract.h"
#include "host/posix/system-posix.h"
#include "host/temp_dir.h"

namespace fsw::host_contract {
namespace {

class PosixRig {
 public:
  static constexpr char kSeparator = '/';
  FileSystem& fs() { return fs_; }
  LogFile& log() { return log_; }
  LogFile* second_log() { return &second_; }
  void MakeFile(const std::string& name, const std::string& bytes) {
    testing_host::WriteFile(Absolute(name), bytes);
  }
  void MakeDir(const std::string& name) { mkdir(Absolute(name).c_str(), 0777); }
  void MakeOld(const std::string& name) {
    testing_host::SetMtime(Absolute(name), 170000000, 0);  // May 1975
  }
  bool Has(const std::string& name) {
    struct stat st;
    return lstat(Absolute(name).c_str(), &st) == 0;
  }
  std::string Content(const std::string& name) { return testing_host::ReadFile(Absolute(name)); }
  std::string Absolute(const std::string& name) {
    return name.empty() ? dir_.path() : dir_.path() + "/" + name;
  }

  class Writer final : public Holder {
   public:
    explicit Writer(const std::string& path) : fd_(open(path.c_str(), O_WRONLY | O_CLOEXEC)) {}
    ~Writer() override {
      if (fd_ >= 0) close(fd_);
    }

   private:
    int fd_;
  };
  std::unique_ptr<Holder> HoldForWriting(const std::string& name) {
    return std::make_unique<Writer>(Absolute(name));
  }

 private:
  testing_host::ScratchDir dir_;  // the current directory from here on
  PosixLogFile log_;
  PosixLogFile second_;
  PosixFileSystem fs_{&log_};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Posix, HostContract, PosixRig);

}  // namespace
}  // namespace fsw::host_contract
