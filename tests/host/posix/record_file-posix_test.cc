// The run record's write on the POSIX host, in a real scratch folder: the
// folder judged by the walk's rules and its own owner, the file made anew
// and renamed into place, and the textfile folder an attacker owns: what
// its planted links reach stays untouched.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "host/posix/system-posix.h"
#include "host/temp_dir.h"

namespace fsw {
namespace {

using testing_host::ReadFile;
using testing_host::ScratchDir;
using testing_host::WriteFile;

constexpr uid_t kOther = 4243;  // the exporter's account, say

class RecordFile : public ::testing::Test {
 protected:
  std::string At(const std::string& name) const {
    return dir_.path() + "/" + name;
  }
  HostStatus Put(const std::string& folder,
                 const std::string& bytes = "figures\n") {
    return fs_.ReplaceFileIn(At(folder), "foldersweep_night.prom", bytes);
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }
  ScratchDir dir_;
  PosixFileSystem fs_;
};

TEST_F(RecordFile, PutsTheFileInPlaceWholeAndReadable) {
  ASSERT_EQ(mkdir("metrics", 0755), 0);
  const mode_t old = umask(077);
  const HostStatus first = Put("metrics", "first\n");
  umask(old);
  ASSERT_TRUE(first.Done()) << first.why;
  EXPECT_EQ(ReadFile("metrics/foldersweep_night.prom"), "first\n");
  struct stat st;
  ASSERT_EQ(stat("metrics/foldersweep_night.prom", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);  // the exporter's account reads it
  ASSERT_TRUE(Put("metrics", "second\n").Done());
  EXPECT_EQ(ReadFile("metrics/foldersweep_night.prom"), "second\n");
  // Nothing left under a temporary name.
  EXPECT_EQ(
      system(("test $(ls -A " + At("metrics") + " | wc -l) -eq 1").c_str()), 0);
}

TEST_F(RecordFile, ALinkInPlaceIsReplacedNotFollowed) {
  ASSERT_EQ(mkdir("metrics", 0755), 0);
  WriteFile("victim", "keep\n");
  ASSERT_EQ(symlink(At("victim").c_str(), "metrics/foldersweep_night.prom"), 0);
  // A stale temporary name of a killed run, dangling to a file outside.
  const std::string stale =
      "metrics/.foldersweep_night.prom.tmp" + std::to_string(getpid());
  ASSERT_EQ(symlink(At("nologin").c_str(), stale.c_str()), 0);
  ASSERT_TRUE(Put("metrics").Done());
  EXPECT_EQ(ReadFile("victim"), "keep\n");
  EXPECT_FALSE(Exists(At("nologin")));
  struct stat st;
  ASSERT_EQ(lstat("metrics/foldersweep_night.prom", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(RecordFile, NotThereAndRelativeFolders) {
  EXPECT_TRUE(Put("gone").NotThere());
  EXPECT_FALSE(
      fs_.ReplaceFileIn("metrics", "foldersweep_night.prom", "x").Done());
  ASSERT_EQ(mkdir("metrics", 0755), 0);
  EXPECT_FALSE(fs_.ReplaceFileIn(At("metrics"), "../x.prom", "x").Done());
  EXPECT_FALSE(Exists(At("x.prom")));
}

// The textfile folder of Debian's exporter: /var/lib/prometheus is the
// exporter account's, node-exporter/ inside it root's. The account can
// swap node-exporter/ for a folder or a link of its own, or plant links in
// a folder it may write; each is refused and nothing outside is written.
TEST_F(RecordFile, TheExportersAccountCannotSteerTheWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give folders away";
  WriteFile("victim", "keep\n");
  ASSERT_EQ(mkdir("etc", 0755), 0);
  ASSERT_EQ(mkdir("prometheus", 0755), 0);
  ASSERT_EQ(chown("prometheus", kOther, kOther), 0);
  ASSERT_EQ(mkdir("prometheus/node-exporter", 0755), 0);  // root's, as shipped
  ASSERT_TRUE(Put("prometheus/node-exporter").Done())
      << "the shipped layout: root's folder in the account's";

  // Swapped for a folder of the account's own, with links planted in it.
  ASSERT_EQ(rename("prometheus/node-exporter", "prometheus/old"), 0);
  ASSERT_EQ(mkdir("prometheus/node-exporter", 0755), 0);
  ASSERT_EQ(symlink(At("victim").c_str(),
                    "prometheus/node-exporter/foldersweep_night.prom"),
            0);
  ASSERT_EQ(symlink(At("etc/nologin").c_str(),
                    ("prometheus/node-exporter/.foldersweep_night.prom.tmp" +
                     std::to_string(getpid()))
                        .c_str()),
            0);
  ASSERT_EQ(chown("prometheus/node-exporter", kOther, kOther), 0);
  HostStatus refused = Put("prometheus/node-exporter");
  EXPECT_EQ(refused.code, kRefusedCode);
  EXPECT_NE(
      refused.why.find("is of uid 4243, not of root or of the job's user"),
      std::string::npos)
      << refused.why;

  // Swapped for a link of the account's to a folder of root's.
  ASSERT_EQ(rename("prometheus/node-exporter", "prometheus/planted"), 0);
  ASSERT_EQ(symlink(At("etc").c_str(), "prometheus/node-exporter"), 0);
  ASSERT_EQ(lchown("prometheus/node-exporter", kOther, kOther), 0);
  refused = Put("prometheus/node-exporter");
  EXPECT_EQ(refused.code, kRefusedCode);
  EXPECT_NE(refused.why.find("leads to a folder of uid 0"), std::string::npos)
      << refused.why;

  // Root's folder, but one others may write (a sticky one too).
  for (mode_t mode : {0777, 01777, 0775}) {
    ASSERT_EQ(mkdir("shared", 0755), 0);
    ASSERT_EQ(chmod("shared", mode), 0);
    if (mode == 0775) {
      ASSERT_EQ(chown("shared", 0, kOther), 0);
    }
    ASSERT_EQ(symlink(At("victim").c_str(), "shared/foldersweep_night.prom"),
              0);
    refused = Put("shared");
    EXPECT_EQ(refused.code, kRefusedCode) << std::oct << mode;
    EXPECT_NE(refused.why.find("may be written by others"), std::string::npos)
        << refused.why;
    ASSERT_EQ(system(("rm -rf " + At("shared")).c_str()), 0);
  }

  EXPECT_EQ(ReadFile("victim"), "keep\n");
  EXPECT_FALSE(Exists(At("etc/nologin")));
  EXPECT_FALSE(Exists(At("etc/foldersweep_night.prom")));
}

// The first folder on the way that others may write and that is not
// sticky; the folder itself, a sticky one, a link not followed.
TEST_F(RecordFile, OpenStepToNamesAnOpenFolderOnTheWay) {
  ASSERT_EQ(mkdir("open", 0777), 0);
  ASSERT_EQ(chmod("open", 0777), 0);
  ASSERT_EQ(mkdir("open/logs", 0755), 0);
  ASSERT_EQ(mkdir("sticky", 0755), 0);
  ASSERT_EQ(chmod("sticky", 01777), 0);
  ASSERT_EQ(mkdir("sticky/logs", 0755), 0);
  ASSERT_EQ(mkdir("closed", 0755), 0);
  ASSERT_EQ(mkdir("closed/logs", 0755), 0);
  EXPECT_EQ(fs_.OpenStepTo(At("open/logs")), At("open"));
  EXPECT_EQ(fs_.OpenStepTo("open/logs/"), At("open"));
  EXPECT_EQ(fs_.OpenStepTo(At("open")), "");  // the folder itself
  EXPECT_EQ(fs_.OpenStepTo(At("sticky/logs")), "");
  EXPECT_EQ(fs_.OpenStepTo(At("closed/logs")), "");
  EXPECT_EQ(fs_.OpenStepTo(At("gone/logs")), "");
  // Group write counts as others' for root's folder.
  ASSERT_EQ(chmod("closed", 0775), 0);
  EXPECT_EQ(fs_.OpenStepTo(At("closed/logs")), At("closed"));
}

struct StreamCase {
  const char* what;
  const char* value;
  bool names;
};

TEST(NamesStream, OnlyTheExactDeviceAndInode) {
  const StreamCase kCases[] = {
      {"the stream", "2049:123456", true},
      {"unset", nullptr, false},
      {"empty", "", false},
      {"another inode", "2049:123457", false},
      {"another device", "2050:123456", false},
      {"swapped", "123456:2049", false},
      {"trailing text", "2049:123456x", false},
      {"leading zero", "02049:123456", false},
      {"device only", "2049", false},
  };
  for (const StreamCase& c : kCases)
    EXPECT_EQ(NamesStream(c.value, 2049, 123456), c.names) << c.what;
}

}  // namespace
}  // namespace fsw
