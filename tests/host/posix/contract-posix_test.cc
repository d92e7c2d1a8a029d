// The host seam's contract on the POSIX host, in a real scratch folder,
// with the zone and the locale pinned.
#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_contract.h"
#include "host/host_services_contract.h"
#include "host/posix/system-posix.h"
#include "host/temp_dir.h"

namespace fsw::host_contract {
namespace {

// Binds the POSIX host to two shared typed contract suites through rig classes. Those suites call
// into each rig to make files and folders, age them and read them back, and to hold a file open
// for writing. They also reach the host's file system and log files, command line, program image,
// regional settings, clock and console. The file rig works inside a scratch folder that becomes
// the current directory. The services rig pins the zone to 5:30 east of UTC and LC_ALL to C.UTF-8,
// restoring LC_ALL when it ends. It also swaps standard output and error onto files or a broken
// pipe, for tests of what the host writes there.
class PosixRig {
 public:
  static constexpr char kSeparator = '/';
  static constexpr bool kNamesOpenSteps = true;
  FileSystem& fs() { return fs_; }
  LogFile& log() { return log_; }
  LogFile* second_log() { return &second_; }
  void MakeFile(const std::string& name, const std::string& bytes) {
    testing_host::WriteFile(Absolute(name), bytes);
  }
  // mkdir's mode is cut by the umask, so MakeOpenDir chmods afterwards to get 0777 and reports
  // whether that worked.
  void MakeDir(const std::string& name) { mkdir(Absolute(name).c_str(), 0777); }
  bool MakeOpenDir(const std::string& name) {
    MakeDir(name);
    return chmod(Absolute(name).c_str(), 0777) == 0;
  }
  void MakeOld(const std::string& name) {
    testing_host::SetMtime(Absolute(name), 170000000, 0);  // May 1975
  }
  // lstat, so a link counts as present even when what it points to does not exist.
  bool Has(const std::string& name) {
    struct stat st;
    return lstat(Absolute(name).c_str(), &st) == 0;
  }
  std::string Content(const std::string& name) {
    return testing_host::ReadFile(Absolute(name));
  }
  std::string Absolute(const std::string& name) {
    return name.empty() ? dir_.path() : dir_.path() + "/" + name;
  }

  class Writer final : public Holder {
   public:
    explicit Writer(const std::string& path)
        : fd_(open(path.c_str(), O_WRONLY | O_CLOEXEC)) {}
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
  // Declared first, so the scratch folder exists before the logs and the file system are built,
  // and outlives them. fs_ comes after log_ because it is built with log_'s address.
  testing_host::ScratchDir dir_;  // the current directory from here on
  PosixLogFile log_;
  PosixLogFile second_;
  PosixFileSystem fs_{&log_};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Posix, HostContract, PosixRig);

// A zone half an hour off the hour, and C.UTF-8 (the C locale where it is
// not installed).
class PosixServicesRig {
 public:
  static constexpr char kProgramPath[] = "/opt/jobs/nightly.bin";
  // LC_ALL is saved before it is overwritten, and regional_ is built only after setenv, so it
  // reads C.UTF-8.
  PosixServicesRig() {
    if (const char* old = getenv("LC_ALL")) old_lc_all_ = old;
    setenv("LC_ALL", "C.UTF-8", 1);
    regional_.emplace();  // reads the locale from the environment
  }
  ~PosixServicesRig() {
    if (old_lc_all_)
      setenv("LC_ALL", old_lc_all_->c_str(), 1);
    else
      unsetenv("LC_ALL");
    setlocale(LC_ALL, "C");
  }
  CommandLine& StartedWith(const std::vector<std::string>& arguments) {
    argv_ = {kProgramPath};
    for (const std::string& a : arguments) argv_.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : argv_) argv.push_back(a.data());
    argv.push_back(nullptr);
    // argc counts the program path plus the arguments, not the trailing null. Each call replaces
    // the previous line_.
    line_.emplace(static_cast<int>(argv_.size()), argv.data());
    return *line_;
  }
  ProgramImage& image() { return image_; }
  std::string ImageFile() { return "host_tests"; }
  Regional& regional() { return *regional_; }
  const MessageTexts& OutputTexts() { return kUtf8Messages; }
  Clock& clock() { return clock_; }
  // Matches the zone "XXX-5:30", where POSIX TZ's minus sign means east of UTC: 5 × 60 + 30 = 330.
  int ZoneMinutes() { return 5 * 60 + 30; }
  Console& console() { return console_; }

  template <typename Write>
  Streams Captured(Write write) {
    testing_host::ScratchDir dir;
    // The ScratchDir just made is the current directory, so "out" and "err" land inside it.
    const int out = open("out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open("err", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    WithStreams(out, err, write);
    close(out);
    close(err);
    return {testing_host::ReadFile("out"), testing_host::ReadFile("err")};
  }
  template <typename Write>
  void Broken(Write write) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    // With the read end closed, every write to the pipe fails. If pipe2 fails, `write` is never
    // run.
    close(pipe_fds[0]);  // nobody reads
    WithStreams(pipe_fds[1], pipe_fds[1], write);
    close(pipe_fds[1]);
  }

 private:
  // Runs `write` with standard output and error on those files; what the
  // test prints waits until they are given back.
  template <typename Write>
  static void WithStreams(int out, int err, Write write) {
    // Flushing first keeps output buffered earlier out of the redirected files. The dup'd copies
    // bring the real streams back afterwards.
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = dup(STDOUT_FILENO);
    const int saved_err = dup(STDERR_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    write();
    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    close(saved_out);
    close(saved_err);
  }

  testing_host::ScopedTz tz_{"XXX-5:30"};
  std::optional<std::string> old_lc_all_;
  std::optional<PosixRegional> regional_;
  std::vector<std::string> argv_;
  std::optional<PosixCommandLine> line_;
  // Declared before image_, so it is initialized before image_ is built from it.
  char* image_argv_[2] = {const_cast<char*>(kProgramPath), nullptr};
  PosixProgramImage image_{1, image_argv_};
  PosixClock clock_;
  PosixConsole console_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Posix, HostServicesContract, PosixServicesRig);

}  // namespace
}  // namespace fsw::host_contract
