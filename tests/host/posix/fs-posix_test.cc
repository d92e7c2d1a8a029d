// The POSIX file system in a real scratch folder: what a listing reports
// for each kind of entry, the existence test, the settings read, deletion
// and the current directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>
#include <stdexcept>
#include <vector>

#include "base/calendar.h"
#include "host/posix/system-posix.h"
#include "host/list_each.h"
#include "host/temp_dir.h"

namespace fsw {
namespace {

using testing_host::ReadFile;
using testing_host::ScopedTz;
using testing_host::ScratchDir;
using testing_host::SetMtime;
using testing_host::WriteFile;

std::int64_t Utc(int y, int mo, int d, int h, int mi, int s) {
  return DaysSinceEpoch(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

// A link at `name` to `target`, which the case stands on.
void MakeLink(const std::string& target, const std::string& name) {
  ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0) << name;
}

// Whether the walk entered `folder`; `why` takes what it said.
bool Entered(FileSystem& fs, const Text& folder, Text* why) {
  const HostStatus status = fs.ChangeDirectory(folder);
  *why = status.why;
  return status.Done();
}

class PosixFileSystemTest : public ::testing::Test {
 protected:
  std::map<std::string, DirEntry> List(const std::string& folder,
                                       bool with_times) {
    std::map<std::string, DirEntry> seen;
    EXPECT_EQ(ListEach(fs_, folder, with_times,
                       [&](const DirEntry& e) {
                         EXPECT_TRUE(seen.emplace(e.Name, e).second)
                             << "twice: " << e.Name;
                       }),
              0);
    return seen;
  }

  ScratchDir dir_;
  PosixFileSystem fs_;
};

TEST_F(PosixFileSystemTest, AttributesOfEachKindOfEntry) {
  ScopedTz tz("UTC0");
  WriteFile("plain", "x");
  SetMtime("plain", Utc(2024, 3, 7, 21, 5, 3), 0);
  WriteFile("readonly", "x");
  SetMtime("readonly", Utc(2024, 3, 7, 21, 5, 2), 0);
  chmod("readonly", 0444);
  WriteFile(".dotfile", "x");
  mkdir("sub", 0755);
  mkdir(".hidden_dir", 0755);
  ASSERT_EQ(symlink("plain", "link"), 0);
  ASSERT_EQ(symlink("nowhere", "broken"), 0);
  mkfifo("fifo", 0644);

  const auto seen = List("", true);
  const std::map<std::string, std::uint32_t> kExpected = {
      {".", 0x12},           {"..", 0x12},       {"plain", 0x20},
      {"readonly", 0x21},    {".dotfile", 0x22}, {"sub", 0x10},
      {".hidden_dir", 0x12}, {"link", 0x04},     {"broken", 0x04},
      {"fifo", 0x04},
  };
  ASSERT_EQ(seen.size(), kExpected.size());
  for (const auto& [name, attributes] : kExpected) {
    ASSERT_TRUE(seen.count(name)) << name;
    EXPECT_EQ(seen.at(name).Attributes, attributes) << name;
  }
  EXPECT_EQ(seen.at("plain").PackedTime, PackDosFields(2024, 3, 7, 21, 5, 4));
}

TEST_F(PosixFileSystemTest, ListsAnotherFolderByNameOnly) {
  mkdir("sub", 0755);
  WriteFile("sub/a.txt", "");
  WriteFile("sub/b.log", "");
  const auto seen = List("sub", false);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_TRUE(seen.count("a.txt") && seen.count("b.log") && seen.count(".") &&
              seen.count(".."));
  const auto with_slash = List("sub/", true);
  EXPECT_EQ(with_slash.size(), 4u);
}

TEST_F(PosixFileSystemTest, FileTimesAreLocalForTheirOwnInstant) {
  ScopedTz tz(testing_host::BerlinZone());
  WriteFile("summer", "");
  SetMtime("summer", Utc(2024, 7, 1, 12, 0, 1), 250);
  WriteFile("winter", "");
  SetMtime("winter", Utc(2024, 1, 15, 12, 0, 0), 0);
  WriteFile("old", "");
  SetMtime("old", Utc(1975, 5, 5, 5, 5, 5), 0);
  const auto seen = List("", true);
  EXPECT_EQ(seen.at("summer").PackedTime, PackDosFields(2024, 7, 1, 14, 0, 2));
  EXPECT_EQ(seen.at("winter").PackedTime, PackDosFields(2024, 1, 15, 13, 0, 0));
  EXPECT_EQ(seen.at("old").PackedTime, PackDosFields(1980, 1, 1, 0, 0, 0));
}

// Past the last moment a packed time holds, in the file's local time, a
// file is marked so; at that moment, and before 1980, it is not.
TEST_F(PosixFileSystemTest, FileTimesPastThePackedRangeAreMarked) {
  ScopedTz tz("CET-1");
  const struct {
    const char* name;
    std::int64_t utc;
    long nanoseconds;
    bool past;
  } cases[] = {
      {"last", Utc(2107, 12, 31, 22, 59, 58), 0, false},
      {"just_after", Utc(2107, 12, 31, 22, 59, 58), 1000, true},
      {"2110", Utc(2110, 6, 1, 11, 59, 0), 0, true},
      {"2024", Utc(2024, 3, 7, 21, 5, 3), 0, false},
      {"1975", Utc(1975, 5, 5, 5, 5, 5), 0, false},
  };
  for (const auto& c : cases) {
    WriteFile(c.name, "");
    SetMtime(c.name, c.utc, c.nanoseconds);
  }
  const auto seen = List("", true);
  for (const auto& c : cases) {
    EXPECT_EQ(seen.at(c.name).PastPackedRange, c.past) << c.name;
    if (c.past) {
      EXPECT_EQ(seen.at(c.name).PackedTime, kLastPackedTime) << c.name;
    }
  }
}

// The file the host's log has open is never deleted, however the sweep
// rules on it; once the log is closed it is a file like any other.
TEST_F(PosixFileSystemTest, TheOpenLogIsNeverDeleted) {
  PosixLogFile log;
  PosixFileSystem fs(&log);
  LogTarget target;
  ASSERT_EQ(log.Open("night.log", &target).code, 0);
  WriteFile("old.tmp", "");
  ASSERT_EQ(link("night.log", "second"), 0);  // the same file, by its inode
  std::vector<std::string> deleted;
  auto sweep = [&] {
    deleted.clear();
    EXPECT_EQ(ListEach(fs, "", true,
                       [&](const DirEntry& e) {
                         if (e.Attributes & 0x1F) return;
                         if (fs.RemoveFile(e.Name).Done())
                           deleted.push_back(e.Name);
                       }),
              0);
    std::sort(deleted.begin(), deleted.end());
  };
  sweep();
  EXPECT_EQ(deleted, std::vector<std::string>{"old.tmp"});
  EXPECT_TRUE(fs.FileExists("night.log"));
  EXPECT_TRUE(fs.FileExists("second"));
  EXPECT_EQ(log.Close().code, 0);
  sweep();
  EXPECT_EQ(deleted, (std::vector<std::string>{"night.log", "second"}));
}

// The promise holds without a listing too: a deletion asked straight away,
// or after a listing that looked at no file's identity.
TEST_F(PosixFileSystemTest, TheOpenLogIsNeverDeletedWithoutAListing) {
  PosixLogFile log;
  PosixFileSystem fs(&log);
  LogTarget target;
  ASSERT_EQ(log.Open("night.log", &target).code, 0);
  ASSERT_EQ(link("night.log", "second"), 0);
  WriteFile("old.tmp", "");
  const HostStatus spared = fs.RemoveFile("night.log");
  EXPECT_FALSE(spared.Done());
  EXPECT_EQ(spared.why, "");
  EXPECT_FALSE(fs.WouldDelete("second"));
  EXPECT_EQ(ListEach(fs, "", false, [](const DirEntry&) {}), 0);
  EXPECT_FALSE(fs.RemoveFile("second").Done());
  EXPECT_TRUE(fs.RemoveFile("old.tmp").Done());
  EXPECT_TRUE(fs.FileExists("night.log"));
  EXPECT_TRUE(fs.FileExists("second"));
  EXPECT_EQ(log.Close().code, 0);
  EXPECT_TRUE(fs.RemoveFile("second").Done());
}

TEST_F(PosixFileSystemTest, MissingFolderCannotBeListed) {
  WriteFile("file", "");
  EXPECT_EQ(ListEach(fs_, "nothing", true, [](const DirEntry&) {}), kNotThere);
  EXPECT_EQ(ListEach(fs_, "file", false, [](const DirEntry&) {}), kNotThere);
  EXPECT_EQ(
      ListEach(fs_, std::string("sub\0x", 5), false, [](const DirEntry&) {}),
      kNotThere);
}

int OpenDescriptors() {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

TEST_F(PosixFileSystemTest, AListingEndedByAThrowLeavesNoOpenDirectory) {
  WriteFile("a", "");
  const int before = OpenDescriptors();
  for (bool with_times : {false, true}) {
    EXPECT_THROW(
        ListEach(fs_, "", with_times,
                 [](const DirEntry&) { throw std::runtime_error("stop"); }),
        std::runtime_error);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// Enough files that the listing is read in more than one slice.
TEST_F(PosixFileSystemTest, DeletingWhileListingSeesEveryEntryOnce) {
  constexpr int kFiles = 40000;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i);
    close(open(name.c_str(), O_WRONLY | O_CREAT, 0644));
  }
  int seen = 0;
  std::map<std::string, int> count;
  ASSERT_EQ(ListEach(fs_, "", true,
                     [&](const DirEntry& e) {
                       ++count[e.Name];
                       if (e.Attributes == kAttrArchive) {
                         ++seen;
                         EXPECT_TRUE(fs_.RemoveFile(e.Name).Done());
                       }
                     }),
            0);
  EXPECT_EQ(seen, kFiles);
  for (const auto& [name, n] : count) EXPECT_EQ(n, 1) << name;
  EXPECT_EQ(List("", false).size(), 2u);
}

TEST_F(PosixFileSystemTest, FileExists) {
  WriteFile("file", "");
  WriteFile("ancient", "");
  SetMtime("ancient", 0, 0);
  WriteFile("future", "");
  SetMtime("future", Utc(2200, 1, 1, 0, 0, 0), 0);
  WriteFile("readonly", "");
  chmod("readonly", 0444);
  mkdir("dir", 0755);
  ASSERT_EQ(symlink("file", "good_link"), 0);
  ASSERT_EQ(symlink("missing", "broken_link"), 0);
  ASSERT_EQ(symlink("dir", "dir_link"), 0);
  mkfifo("fifo", 0644);

  struct Case {
    const char* name;
    bool exists;
  } const kCases[] = {
      {"file", true},     {"ancient", true},      {"future", true},
      {"readonly", true}, {"fifo", true},         {"good_link", true},
      {"dir", false},     {"broken_link", false}, {"dir_link", false},
      {"missing", false}, {"dir/missing", false}, {"", false},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(fs_.FileExists(c.name), c.exists) << c.name;
}

TEST_F(PosixFileSystemTest, ReadWholeFile) {
  const std::string content("[Folder]\r\nFolderName=x\0y\r\n\xff", 27);
  WriteFile("night.ini", content);
  WriteFile("empty.ini", "");
  Text bytes = "stale";
  EXPECT_EQ(fs_.ReadWholeFile("night.ini", &bytes).code, 0);
  EXPECT_EQ(bytes, content);
  EXPECT_EQ(fs_.ReadWholeFile("empty.ini", &bytes).code, 0);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(fs_.ReadWholeFile("missing.ini", &bytes).code, kNotThere);

  chmod("night.ini", 0444);  // read-only is still read
  EXPECT_EQ(fs_.ReadWholeFile("night.ini", &bytes).code, 0);
  EXPECT_EQ(bytes, content);
}

TEST_F(PosixFileSystemTest, FifoReadsAsEmptyWithoutWaiting) {
  mkfifo("night.ini", 0644);
  Text bytes = "stale";
  EXPECT_EQ(fs_.ReadWholeFile("night.ini", &bytes).code, 0);
  EXPECT_EQ(bytes, "");
}

// Only a process that holds the file open for writing keeps it from being
// read: a reader's lock of any kind, flock or POSIX, is no obstacle.
TEST_F(PosixFileSystemTest, OnlyAWriterMakesTheSettingsFileUnreadable) {
  WriteFile("night.ini", "[Folder]");
  Text bytes;
  const int writer = open("night.ini", O_WRONLY);
  ASSERT_GE(writer, 0);
  EXPECT_TRUE(fs_.ReadWholeFile("night.ini", &bytes).Failed());
  EXPECT_EQ(bytes, "");
  close(writer);

  const int reader = open("night.ini", O_RDONLY);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(flock(reader, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(fs_.ReadWholeFile("night.ini", &bytes).code, 0);
  EXPECT_EQ(bytes, "[Folder]");
  flock(reader, LOCK_SH);
  EXPECT_EQ(fs_.ReadWholeFile("night.ini", &bytes).code, 0);
  struct flock read_lock {};
  read_lock.l_type = F_RDLCK;
  read_lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(reader, F_OFD_SETLK, &read_lock), 0);
  EXPECT_EQ(fs_.ReadWholeFile("night.ini", &bytes).code, 0);
  close(reader);

  // The lease is given back: a writer may open the file at once afterwards.
  const int later = open("night.ini", O_WRONLY | O_NONBLOCK);
  EXPECT_GE(later, 0);
  if (later >= 0) close(later);
}

TEST_F(PosixFileSystemTest, UnreadableNamesFail) {
  mkdir("dir.ini", 0755);
  WriteFile("file", "");
  Text bytes;
  EXPECT_TRUE(fs_.ReadWholeFile("dir.ini", &bytes).Failed());
  EXPECT_TRUE(fs_.ReadWholeFile("file/x.ini", &bytes).Failed());
}

TEST_F(PosixFileSystemTest, RemoveFileRemovesTheLinkNotItsTarget) {
  WriteFile("target", "keep");
  ASSERT_EQ(symlink("target", "link"), 0);
  EXPECT_TRUE(fs_.RemoveFile("link").Done());
  EXPECT_EQ(ReadFile("target"), "keep");
  EXPECT_FALSE(fs_.RemoveFile("link").Done());
  EXPECT_FALSE(fs_.RemoveFile("missing").Done());
  mkdir("dir", 0755);
  EXPECT_FALSE(fs_.RemoveFile("dir").Done());
  EXPECT_TRUE(fs_.RemoveFile("target").Done());
  EXPECT_FALSE(fs_.FileExists("target"));
}

TEST_F(PosixFileSystemTest, ChangeDirectory) {
  mkdir("sub", 0755);
  WriteFile("file", "");
  const auto start = std::filesystem::current_path();
  Text why = "stale";
  for (const char* bad : {"missing", "file", ""}) {
    EXPECT_FALSE(Entered(fs_, bad, &why)) << bad;
    EXPECT_EQ(why, "") << bad;  // simply not there: nothing to explain
    EXPECT_EQ(std::filesystem::current_path(), start) << bad;
  }
  EXPECT_FALSE(Entered(fs_, std::string("sub\0/..", 7), &why));
  EXPECT_TRUE(Entered(fs_, "sub", &why));
  EXPECT_EQ(std::filesystem::current_path(), start / "sub");
  EXPECT_TRUE(Entered(fs_, dir_.path(), &why));
  EXPECT_EQ(std::filesystem::current_path(), start);
  // A component longer than a name may be is an error worth telling.
  EXPECT_FALSE(Entered(fs_, std::string(300, 'x'), &why));
  EXPECT_EQ(why, "File name too long");
}

// The walk into a folder, over names and links of one owner: every form of
// a name that reaches the folder reaches it, and what reaches nothing (or
// loops) leaves the current directory where it was.
TEST_F(PosixFileSystemTest, ChangeDirectoryWalksNamesAndLinks) {
  mkdir("sub", 0755);
  mkdir("sub/deep", 0755);
  WriteFile("file", "");
  MakeLink("sub", "rel");
  MakeLink((dir_.path() + "/sub/deep").c_str(), "abs");
  MakeLink("rel/deep/..", "up");
  MakeLink("file", "to_file");
  MakeLink("missing", "dangling");
  MakeLink("loop_b", "loop_a");
  MakeLink("loop_b", "loop_b");
  // chain_0 -> chain_1 -> ... -> chain_40 -> sub: 41 links from chain_0.
  for (int i = 0; i < 40; ++i)
    MakeLink(("chain_" + std::to_string(i + 1)).c_str(),
             ("chain_" + std::to_string(i)).c_str());
  MakeLink("sub", "chain_40");
  const std::filesystem::path start = std::filesystem::current_path();
  struct Case {
    std::string name;
    std::string reached;   // below the start; empty when refused
    const char* why = "";  // the reason given when refused
  };
  const Case cases[] = {
      {"sub", "sub"},
      {"./sub/", "sub"},
      {"sub//deep/", "sub/deep"},
      {"sub/deep/../..", "."},
      {".", "."},
      {"rel", "sub"},
      {"rel/deep", "sub/deep"},
      {"abs", "sub/deep"},
      {"abs/..", "sub"},
      {"up", "sub"},
      {"chain_1", "sub"},
      {dir_.path() + "/rel/./deep", "sub/deep"},
      {"chain_0", "", "more than 40 links"},
      {"loop_a", "", "more than 40 links"},
      {"to_file", ""},
      {"dangling", ""},
      {"file/", ""},
      {"sub/missing", ""},
      {"rel/file", ""},
  };
  for (const Case& c : cases) {
    Text why;
    const bool entered = Entered(fs_, c.name, &why);
    const auto now = std::filesystem::current_path();
    std::filesystem::current_path(start);
    EXPECT_EQ(entered, !c.reached.empty()) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
    EXPECT_EQ(now, c.reached.empty()
                       ? start
                       : std::filesystem::weakly_canonical(start / c.reached))
        << c.name;
  }
}

// Owners decide as root would meet them: a folder of another user may hold
// only that user's folders and links on the way, a link leads only where
// its own owner may step, and a folder that others may write (sticky, by
// its group, or by an ACL) vouches for no one's link, root's included.
TEST_F(PosixFileSystemTest, ChangeDirectoryJudgesEachStepByItsOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  const uid_t user = 4242;
  const std::string top = dir_.path();
  mkdir("app", 0755);
  mkdir("app/own", 0755);
  mkdir("app/own/deep", 0755);
  mkdir("app/roots", 0755);
  mkdir("victim", 0755);
  mkdir("tmp", 0755);
  chmod("tmp", 01777);
  mkdir("tmp/mine", 0755);
  mkdir("srv", 0755);
  chmod("srv", 02775);  // root's, writable by a group the user is in
  mkdir("srv/logs_dir", 0755);
  mkdir("rootdir", 0755);  // root's, only root writes it
  mkdir("rootdir/logs", 0755);
  mkdir("acl", 0755);  // root's 0755, writable by the user through an ACL
  mkdir("acl/logs", 0755);
  mkdir("acl_root",
        0755);  // its ACL names root alone: 0775, yet only root writes
  mkdir("acl_root/logs", 0755);
  MakeLink("own", "app/own_link");
  MakeLink("own/deep/..", "app/own_up");
  MakeLink("../victim", "app/out_link");
  MakeLink("./../victim", "app/dot_out_link");
  MakeLink((top + "/app/own").c_str(), "app/abs_own");
  MakeLink("own", "app/foreign_link");
  MakeLink((top + "/victim").c_str(), "tmp/applogs");
  MakeLink("../victim", "tmp/rel_logs");
  MakeLink("mine", "tmp/to_mine");
  MakeLink("../victim", "tmp/roots_link");
  MakeLink((top + "/victim").c_str(), "srv/logs");
  MakeLink("../victim", "srv/rel_logs");
  MakeLink("../app/own", "srv/to_own");
  MakeLink("../victim", "srv/roots_link");
  // Relative texts whose first step is the link's own folder: each judged
  // as a step out of a folder of the link's owner, a "." as well.
  MakeLink(".", "srv/dot");
  MakeLink("./../victim", "srv/dot_up");
  MakeLink("../victim/thesis", "srv/up_thesis");
  MakeLink(".", "rootdir/dot");
  MakeLink("./../victim", "rootdir/dot_up");
  MakeLink("../victim/thesis", "rootdir/up_thesis");
  MakeLink("logs", "rootdir/roots_link");
  MakeLink("logs", "acl/roots_link");
  MakeLink("logs", "acl_root/roots_link");
  mkdir("victim/thesis", 0700);
  for (const char* p : {"app",
                        "app/own",
                        "app/own/deep",
                        "app/own_link",
                        "app/own_up",
                        "app/out_link",
                        "app/dot_out_link",
                        "app/abs_own",
                        "tmp/mine",
                        "tmp/applogs",
                        "tmp/rel_logs",
                        "tmp/to_mine",
                        "srv/logs",
                        "srv/rel_logs",
                        "srv/to_own",
                        "srv/dot",
                        "srv/dot_up",
                        "srv/up_thesis",
                        "rootdir/dot",
                        "rootdir/dot_up",
                        "rootdir/up_thesis"})
    ASSERT_EQ(lchown(p, user, user), 0) << p;
  ASSERT_EQ(lchown("app/foreign_link", user + 1, user + 1), 0);
  // setfacl -m u:4243:rwx acl: the named user and the mask it sets.
  const unsigned char acl[] = {
      2,    0,    0,    0,    1,    0,    7,    0,    0xFF, 0xFF, 0xFF, 0xFF,
      2,    0,    7,    0,    0x93, 0x10, 0,    0,  // uid 4243
      4,    0,    5,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0,    7,    0,
      0xFF, 0xFF, 0xFF, 0xFF, 0x20, 0,    5,    0,    0xFF, 0xFF, 0xFF, 0xFF};
  const bool acls =
      setxattr("acl", "system.posix_acl_access", acl, sizeof acl, 0) == 0;
  unsigned char root_acl[sizeof acl];
  std::copy(acl, acl + sizeof acl, root_acl);
  std::fill(root_acl + 16, root_acl + 20, 0);  // the named user is root
  if (acls) {
    ASSERT_EQ(setxattr("acl_root", "system.posix_acl_access", root_acl,
                       sizeof root_acl, 0),
              0);
    // The ACL's mask stands in the group bits; the folder's mode says
    // nothing more.
    struct stat st;
    ASSERT_EQ(stat("acl", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0775u);
  }
  const auto start = std::filesystem::current_path();
  for (const char* ok :
       {"app", "app/own", "app/own_link", "app/own/..", "app/own_up",
        "tmp/mine", "rootdir/roots_link", "srv/logs_dir", "acl/logs"}) {
    Text why;
    EXPECT_TRUE(Entered(fs_, ok, &why)) << ok << ": " << why;
    std::filesystem::current_path(start);
  }
  struct Refusal {
    const char* folder;
    std::string why;
  };
  const Refusal refused[] = {
      {"app/roots", "app/roots of uid 0 is reached from a folder of uid 4242"},
      {"app/..", "app/.. of uid 0 is reached from a folder of uid 4242"},
      {"app/own/../../victim",
       "app/own/../.. of uid 0 is reached from a folder of uid 4242"},
      {"app/out_link",
       "link app/out_link of uid 4242 leads to a folder of uid 0"},
      {"app/dot_out_link",
       "app/.. of uid 0 is reached from a folder of uid 4242"},
      {"app/abs_own",
       "link app/abs_own of uid 4242 leads to a folder of uid 0"},
      {"app/foreign_link",
       "app/foreign_link of uid 4243 is reached from a folder of uid 4242"},
      {"tmp/applogs",
       "link tmp/applogs stands in a folder that others may write"},
      {"tmp/rel_logs",
       "link tmp/rel_logs stands in a folder that others may write"},
      {"tmp/to_mine",
       "link tmp/to_mine stands in a folder that others may write"},
      {"tmp/roots_link",
       "link tmp/roots_link stands in a folder that others may write"},
      {"srv/logs", "link srv/logs stands in a folder that others may write"},
      {"srv/rel_logs",
       "link srv/rel_logs stands in a folder that others may write"},
      {"srv/to_own",
       "link srv/to_own stands in a folder that others may write"},
      {"srv/roots_link",
       "link srv/roots_link stands in a folder that others may write"},
      {"srv/dot", "link srv/dot stands in a folder that others may write"},
      {"srv/dot_up",
       "link srv/dot_up stands in a folder that others may write"},
      {"srv/up_thesis",
       "link srv/up_thesis stands in a folder that others may write"},
      {"rootdir/dot",
       "link rootdir/dot of uid 4242 leads to a folder of uid 0"},
      {"rootdir/dot_up",
       "link rootdir/dot_up of uid 4242 leads to a folder of uid 0"},
      {"rootdir/up_thesis",
       "link rootdir/up_thesis of uid 4242 leads to a folder of uid 0"},
  };
  for (const Refusal& r : refused) {
    Text why;
    EXPECT_FALSE(Entered(fs_, r.folder, &why)) << r.folder;
    EXPECT_EQ(why, r.why) << r.folder;
    EXPECT_EQ(std::filesystem::current_path(), start) << r.folder;
  }
  if (acls) {
    Text why;
    EXPECT_FALSE(Entered(fs_, "acl/roots_link", &why));
    EXPECT_EQ(why,
              "link acl/roots_link stands in a folder that others may write");
    EXPECT_TRUE(Entered(fs_, "acl_root/roots_link", &why)) << why;
    EXPECT_EQ(std::filesystem::current_path(),
              std::filesystem::path(top) / "acl_root/logs");
    std::filesystem::current_path(start);
  }
}

// A link on procfs is followed by the kernel and judged by the folder it
// reaches: the job's own root and working directory, but not the root of
// another user's process, which is root's.
TEST_F(PosixFileSystemTest, ChangeDirectoryEntersProcfsLinksThroughTheKernel) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run a process as another user";
  const std::string top = dir_.path();
  mkdir("data", 0755);
  const auto start = std::filesystem::current_path();
  const std::pair<std::string, std::string> entered[] = {
      {"/proc/self/root" + top + "/data", top + "/data"},
      {"/proc/self/cwd/data", top + "/data"},
      {"/proc/" + std::to_string(getpid()) + "/root" + top, top},
  };
  for (const auto& [folder, reached] : entered) {
    Text why;
    EXPECT_TRUE(Entered(fs_, folder, &why)) << folder << ": " << why;
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(reached))
        << folder;
    std::filesystem::current_path(start);
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    if (setgid(4242) != 0 || setuid(4242) != 0) _exit(1);
    // Its /proc entries stay its own, as after an exec of a program of its.
    prctl(PR_SET_DUMPABLE, 1);
    const char c = 'x';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  const std::string pid = std::to_string(child);
  Text why;
  EXPECT_FALSE(Entered(fs_, "/proc/" + pid + "/root" + top + "/data", &why));
  EXPECT_EQ(why, "link /proc/" + pid +
                     "/root of uid 4242 leads to a folder of uid 0");
  EXPECT_EQ(std::filesystem::current_path(), start);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace fsw

namespace fsw {
namespace {

// What the host says when a deletion or the settings read fails: the
// system's words, nothing for a file gone already, and where a relative
// name leads.
TEST_F(PosixFileSystemTest, ReasonsOfAFailedDeletionOrRead) {
  mkdir("sub", 0755);
  HostStatus status = fs_.RemoveFile("sub");
  EXPECT_FALSE(status.Done());
  EXPECT_EQ(status.why, "Is a directory");
  status = fs_.RemoveFile("gone");
  EXPECT_FALSE(status.Done());
  EXPECT_EQ(status.why, "");  // gone already: nothing went wrong
  Text bytes;
  status = fs_.ReadWholeFile("sub", &bytes);
  EXPECT_TRUE(status.Failed());
  EXPECT_EQ(status.why, "Is a directory");
  EXPECT_EQ(fs_.ReadWholeFile("gone.ini", &bytes).code, kNotThere);
}

TEST_F(PosixFileSystemTest, ResolvedPathIsLexical) {
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(fs_.ResolvedPath("/var/log"), "/var/log");
  EXPECT_EQ(fs_.ResolvedPath("no such dir"),
            std::string(here) + "/no such dir");
  EXPECT_EQ(fs_.ResolvedPath("../x"), std::string(here) + "/../x");
}

}  // namespace
}  // namespace fsw
