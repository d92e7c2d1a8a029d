// The host seam's contract on the in-memory fake, which the whole runs of
// the job's tests stand on: it must keep what the real hosts keep.
#include <map>
#include <memory>
#include <string>

#include "fake/fake_host.h"
#include "host/host_contract.h"

namespace fsw::host_contract {
namespace {

class FakeRig {
 public:
  static constexpr char kSeparator = '/';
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
  void MakeOld(const std::string&) {}  // the fake keeps packed times only
  bool Has(const std::string& name) { return host_.Has(Absolute(name)); }
  std::string Content(const std::string& name) { return host_.Content(Absolute(name)); }
  std::string Absolute(const std::string& name) {
    return name.empty() ? kBase : std::string(kBase) + "/" + name;
  }

  // The fake's stand-in for another writer: its read fails as a held one.
  class Writer final : public Holder {
   public:
    Writer(FakeHost& host, std::string path) : host_(host), path_(std::move(path)) {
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

}  // namespace
}  // namespace fsw::host_contract
