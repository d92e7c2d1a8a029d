// The host seam's contracts on the in-memory fake, which the whole runs of
// the job's tests stand on: it must keep what the real hosts keep.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake/fake_host.h"
#include "host/host_contract.h"
#include "host/host_services_contract.h"

namespace fsw::host_contract {
namespace {

class FakeRig {
 public:
  static constexpr char kSeparator = '/';
  static constexpr bool kNamesOpenSteps = true;
  FakeRig() {
    host_.AddDir(kBase);
    EXPECT_TRUE(host_.ChangeDirectory(kBase).Done());
  }
  FileSystem& fs() { return host_; }
  LogFile& log() { return host_; }
  LogFile* second_log() { return nullptr; }  // one log per fake host
  void MakeFile(const std::string& name, const std::string& bytes) {
    host_.AddFile(Absolute(name), 0, kAttrArchive, bytes);
  }
  void MakeDir(const std::string& name) { host_.AddDir(Absolute(name)); }
  bool MakeOpenDir(const std::string& name) {
    MakeDir(name);
    host_.open_folders.push_back(Absolute(name));
    host_.untrusted_folders[Absolute(name)] =
        "folder " + Absolute(name) + " may be written by others";
    return true;
  }
  void MakeOld(const std::string&) {}  // the fake keeps packed times only
  bool Has(const std::string& name) { return host_.Has(Absolute(name)); }
  std::string Content(const std::string& name) {
    return host_.Content(Absolute(name));
  }
  std::string Absolute(const std::string& name) {
    return name.empty() ? kBase : std::string(kBase) + "/" + name;
  }

  // The fake's stand-in for another writer: its read fails as a held one.
  class Writer final : public Holder {
   public:
    Writer(FakeHost& host, std::string path)
        : host_(host), path_(std::move(path)) {
      host_.unreadable[path_] = {kHeldCode, kOpenForWriting};
    }
    ~Writer() override { host_.unreadable.erase(path_); }

   private:
    FakeHost& host_;
    std::string path_;
  };
  std::unique_ptr<Holder> HoldForWriting(const std::string& name) {
    return std::make_unique<Writer>(host_, Absolute(name));
  }

 private:
  static constexpr char kBase[] = "/scratch";
  FakeHost host_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, HostContract, FakeRig);

// The fake's values stand for the pinned clock and locale: 2023-11-14
// 23:13:20 in a zone an hour east of UTC, and the POSIX host's C locale.
class FakeServicesRig {
 public:
  static constexpr char kProgramPath[] = "nightly.bin";
  FakeServicesRig() {
    host_.now = {2023, 11, 14, 23, 13, 20, 0};
    host_.unix_ms = 1700000000000;
  }
  CommandLine& StartedWith(const std::vector<std::string>& arguments) {
    host_.SetArguments(arguments);
    host_.executable_path =
        kProgramPath;  // a POSIX host's, its folders dropped
    return host_;
  }
  ProgramImage& image() { return host_; }
  std::string ImageFile() { return "foldersweep"; }
  Regional& regional() { return host_; }
  const MessageTexts& OutputTexts() { return kUtf8Messages; }
  Clock& clock() { return host_; }
  int ZoneMinutes() { return 60; }
  Console& console() { return host_; }

  template <typename Write>
  Streams Captured(Write write) {
    host_.out.clear();
    host_.err.clear();
    write();
    return {host_.out, host_.err};
  }
  // The fake's streams are strings, which always take the bytes.
  template <typename Write>
  void Broken(Write write) {
    write();
  }

 private:
  FakeHost host_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, HostServicesContract, FakeServicesRig);

}  // namespace
}  // namespace fsw::host_contract
