// The POSIX log file in a real scratch folder: created or emptied, never
// through a link, never waiting, and refused while locked or read-only.
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>

#include "host/error_codes.h"
#include "host/posix/system-posix.h"
#include "host/temp_dir.h"

namespace fsw {
namespace {

using testing_host::ReadFile;
using testing_host::ScratchDir;
using testing_host::WriteFile;

class PosixLogFileTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
  PosixLogFile log_;
  LogTarget target_;  // what the last open found
};

TEST_F(PosixLogFileTest, CreatesWritesAndCloses) {
  const HostStatus r = log_.Open("night.log", &target_);
  ASSERT_EQ(r.code, 0);
  EXPECT_FALSE(target_.char_device);
  const std::string line = "Start of night <3/7/24 9:05:03 pm>\r\n";
  EXPECT_EQ(log_.Write(line.data(), line.size()).code, 0);
  EXPECT_EQ(log_.Close().code, 0);
  EXPECT_EQ(ReadFile("night.log"), line);
  // Closed for good: further calls report an error, never success.
  EXPECT_NE(log_.Write("x", 1).code, 0);
  EXPECT_NE(log_.Close().code, 0);
}

TEST_F(PosixLogFileTest, EmptiesAnExistingLog) {
  WriteFile("night.log", std::string(1000, 'o'));
  ASSERT_EQ(log_.Open("night.log", &target_).code, 0);
  EXPECT_EQ(log_.Write("new", 3).code, 0);
  EXPECT_EQ(log_.Close().code, 0);
  EXPECT_EQ(ReadFile("night.log"), "new");
}

TEST_F(PosixLogFileTest, AnEmptyOldLogIsStampedAnew) {
  // An empty log left by an earlier run keeps its old time through the
  // truncation unless the open stamps it; a sweep of the starting folder
  // would then take the open log for an expired file.
  WriteFile("night.log", "");
  const struct timespec old_times[2] = {{315532800, 0}, {315532800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "night.log", old_times, 0), 0);
  ASSERT_EQ(log_.Open("night.log", &target_).code, 0);
  struct stat st;
  ASSERT_EQ(stat("night.log", &st), 0);
  EXPECT_GT(st.st_mtime, time(nullptr) - 60);
  EXPECT_EQ(log_.Close().code, 0);
}

// Root ignores permission bits, so the refusal must come from the log itself.
TEST_F(PosixLogFileTest, RefusesAReadOnlyLogAndLeavesItAlone) {
  WriteFile("night.log", "old lines");
  chmod("night.log", 0444);
  EXPECT_EQ(log_.Open("night.log", &target_).code, 5);
  EXPECT_EQ(ReadFile("night.log"), "old lines");
  EXPECT_NE(log_.Write("x", 1).code, 0);
}

TEST_F(PosixLogFileTest, ALogHeldByAnotherRunIsLeftUntouched) {
  WriteFile("night.log", "the other run's lines");
  const int other = open("night.log", O_WRONLY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  const HostStatus held = log_.Open("night.log", &target_);
  EXPECT_EQ(held.code, kLockHeldCode);
  EXPECT_EQ(held.why, "held by another run");
  EXPECT_EQ(ReadFile("night.log"), "the other run's lines");
  close(other);
}

// Only a process of this program holding the lock is another run: a
// reader's shared lock, or another program's lock, is another process's.
TEST_F(PosixLogFileTest, ALogHeldByAReaderOrAnotherProgramSaysSo) {
  WriteFile("night.log", "lines");
  const int reader = open("night.log", O_RDONLY);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(flock(reader, LOCK_SH | LOCK_NB), 0);
  HostStatus held = log_.Open("night.log", &target_);
  EXPECT_EQ(held.code, kLockHeldCode);
  EXPECT_EQ(held.why, "held by another process");
  close(reader);

  // Another program's exclusive lock: taken by a child that then becomes
  // sleep(1), once it has said so.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    const int fd = open("night.log", O_RDONLY);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(127);
    if (write(ready[1], "x", 1) != 1) _exit(127);
    execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  char said;
  ASSERT_EQ(read(ready[0], &said, 1), 1);
  close(ready[0]);
  usleep(100000);  // the exec
  held = log_.Open("night.log", &target_);
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  EXPECT_EQ(held.why, "held by another process");
  EXPECT_EQ(ReadFile("night.log"), "lines");
}

TEST(ExclusiveFlockHolders, ReadsTheKernelsList) {
  const Text locks =
      "1: FLOCK  ADVISORY  WRITE 4321 08:01:123456 0 EOF\n"
      "1: -> FLOCK  ADVISORY  WRITE 999 08:01:123456 0 EOF\n"
      "2: FLOCK  ADVISORY  READ  555 08:01:123456 0 EOF\n"
      "3: POSIX  ADVISORY  WRITE 666 08:01:123456 0 EOF\n"
      "4: FLOCK  ADVISORY  WRITE 777 08:01:123457 0 EOF\n"
      "5: FLOCK  ADVISORY  WRITE 888 fd:01:123456 0 EOF\n"
      "6: OFDLCK ADVISORY  WRITE -1 08:01:123456 0 EOF\n"
      "7: FLOCK  ADVISORY  WRITE 1234 08:01:123456 0 EOF";
  EXPECT_EQ(ExclusiveFlockHolders(locks, 8, 1, 123456),
            (std::vector<long>{4321, 1234}));
  EXPECT_EQ(ExclusiveFlockHolders(locks, 0xfd, 1, 123456),
            std::vector<long>{888});
  EXPECT_TRUE(ExclusiveFlockHolders("", 8, 1, 123456).empty());
}

// The words for the line beside the report: the error behind the code.
TEST_F(PosixLogFileTest, WordsOfARefusedLog) {
  WriteFile("night.log", "kept");
  chmod("night.log", 0444);
  const HostStatus refused = log_.Open("night.log", &target_);
  EXPECT_NE(refused.code, 0);
  EXPECT_EQ(refused.why, "Permission denied");
  mkdir("sub", 0755);
  const HostStatus missing = log_.Open("nodir/night.log", &target_);
  EXPECT_EQ(missing.why, "No such file or directory");
}

TEST_F(PosixLogFileTest, AnOpenLogKeepsASecondRunOut) {
  ASSERT_EQ(log_.Open("night.log", &target_).code, 0);
  EXPECT_EQ(log_.Write("first", 5).code, 0);
  PosixLogFile second;
  EXPECT_EQ(second.Open("night.log", &target_).code, kLockHeldCode);
  EXPECT_EQ(log_.Close().code, 0);
  EXPECT_EQ(ReadFile("night.log"), "first");
  EXPECT_EQ(second.Open("night.log", &target_).code, 0);
  EXPECT_EQ(second.Close().code, 0);
}

TEST_F(PosixLogFileTest, AFifoWithoutReaderFailsAtOnce) {
  mkfifo("night.log", 0644);
  const HostStatus r =
      log_.Open("night.log", &target_);  // would hang if it waited
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(r.code, HostErrorCode(ENXIO));
}

TEST_F(PosixLogFileTest, ALinkAtTheLogNameIsRefused) {
  WriteFile("precious", "keep me");
  ASSERT_EQ(symlink("precious", "night.log"), 0);
  ASSERT_EQ(symlink("not_there", "dangling.log"), 0);
  EXPECT_EQ(log_.Open("night.log", &target_).code, 5);
  EXPECT_EQ(ReadFile("precious"), "keep me");
  EXPECT_EQ(log_.Open("dangling.log", &target_).code, 5);
  EXPECT_NE(access("not_there", F_OK), 0);
}

// Emptying the log would empty every other name of the same file.
TEST_F(PosixLogFileTest, AHardLinkedLogIsRefusedAndLeftAlone) {
  WriteFile("precious", "keep me");
  ASSERT_EQ(link("precious", "night.log"), 0);
  EXPECT_EQ(log_.Open("night.log", &target_).code, 5);
  EXPECT_EQ(ReadFile("precious"), "keep me");
  EXPECT_NE(log_.Write("x", 1).code, 0);
  // Once the other name is gone the log is the job's own again.
  ASSERT_EQ(unlink("precious"), 0);
  EXPECT_EQ(log_.Open("night.log", &target_).code, 0);
  EXPECT_EQ(log_.Close().code, 0);
  EXPECT_EQ(ReadFile("night.log"), "");
}

TEST_F(PosixLogFileTest, NamesTheHostRefuses) {
  mkdir("dir.log", 0755);
  WriteFile("file", "");
  struct Case {
    const char* name;
    int code;
  } const kCases[] = {
      {"dir.log", 5},
      {"missing/night.log", 3},
      {"file/night.log", 3},
      {"", 3},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(log_.Open(c.name, &target_).code, c.code) << c.name;
}

TEST_F(PosixLogFileTest, ACharacterDeviceIsFlagged) {
  const HostStatus r = log_.Open("/dev/null", &target_);
  ASSERT_EQ(r.code, 0);
  EXPECT_TRUE(target_.char_device);
  EXPECT_EQ(log_.Write("line\r\n", 6).code, 0);
  EXPECT_EQ(log_.Close().code, 0);
}

// The descriptor is blocking again once open, and is not inherited.
TEST_F(PosixLogFileTest, DescriptorFlagsAfterOpen) {
  ASSERT_EQ(log_.Open("night.log", &target_).code, 0);
  bool found = false;
  for (int fd = 3; fd < 1024 && !found; ++fd) {
    struct stat st, mine;
    if (fstat(fd, &st) != 0 || stat("night.log", &mine) != 0) continue;
    if (st.st_ino != mine.st_ino || st.st_dev != mine.st_dev) continue;
    found = true;
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(log_.Close().code, 0);
}

}  // namespace
}  // namespace fsw
