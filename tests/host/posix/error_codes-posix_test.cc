// The errno to log-code table: mapped errors, and others kept off the codes
// that carry a meaning of their own.
#include "host/error_codes.h"
#include "lib/error_code_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <set>
#include <string>

namespace fsw {
namespace {

struct Mapping {
  int error_number;
  int code;
};

TEST(HostErrorCode, MappedErrors) {
  const Mapping kCases[] = {
      {ENOENT, 3}, {ENOTDIR, 3},  {EMFILE, 4},   {ENFILE, 4},
      {EACCES, 5}, {EPERM, 5},    {EROFS, 5},    {ELOOP, 5},
      {EISDIR, 5}, {ENOSPC, 101}, {EDQUOT, 101}, {EIO, 1117},
  };
  for (const Mapping& m : kCases)
    EXPECT_EQ(HostErrorCode(m.error_number), m.code) << m.error_number;
}

// Memory the C library or the kernel could not have ends the run as any
// memory that runs out does, not as an error of the call.
TEST(ErrorStatus, WantOfMemoryIsMemoryExhausted) {
  EXPECT_THROW(ErrorStatus(ENOMEM), std::bad_alloc);
  EXPECT_EQ(ErrorStatus(EIO).code, 1117);
}

TEST(HostErrorCode, UnmappedErrorsKeepTheirNumber) {
  for (int e : {ENXIO, EBADF, EAGAIN, EEXIST, EINVAL, EFBIG, ENAMETOOLONG})
    EXPECT_EQ(HostErrorCode(e), e) << e;
}

// The log's messages pick by code; an error may only show under a code that
// means what happened.
TEST(HostErrorCode, NoErrorLandsOnAMeaningfulCodeOfAnotherMeaning) {
  const std::set<int> meaningful = {2, 3, 4, 5, 32, 100, 101, 103, 106};
  const std::set<int> maps_to_3 = {ENOENT, ENOTDIR};
  const std::set<int> maps_to_4 = {EMFILE, ENFILE};
  const std::set<int> maps_to_5 = {EACCES, EPERM, EROFS, ELOOP, EISDIR};
  const std::set<int> maps_to_101 = {ENOSPC, EDQUOT};
  for (int e = 0; e < 4096; ++e) {
    const int code = HostErrorCode(e);
    EXPECT_NE(code, 0) << e;
    if (!meaningful.count(code)) continue;
    switch (code) {
      case 3:
        EXPECT_TRUE(maps_to_3.count(e)) << e;
        break;
      case 4:
        EXPECT_TRUE(maps_to_4.count(e)) << e;
        break;
      case 5:
        EXPECT_TRUE(maps_to_5.count(e)) << e;
        break;
      case 101:
        EXPECT_TRUE(maps_to_101.count(e)) << e;
        break;
      default:
        ADD_FAILURE() << "errno " << e << " shows as " << code;
    }
  }
}

TEST(HostErrorCode, CollidingErrorsMoveOff) {
  const Mapping kCases[] = {
      {ESRCH, 10000 + ESRCH},
      {EINTR, 10000 + EINTR},
      {EPIPE, 10000 + EPIPE},
      {ENETDOWN, 10000 + ENETDOWN},
      {ENETUNREACH, 10000 + ENETUNREACH},
      {ECONNABORTED, 10000 + ECONNABORTED},
      {EISCONN, 10000 + EISCONN},
  };
  for (const Mapping& m : kCases)
    EXPECT_EQ(HostErrorCode(m.error_number), m.code) << m.error_number;
}

TEST(ErrorCodeTable, AgreesWithTheMapping) {
  bool lock_row = false;
  std::set<std::string> names;
  for (const ErrorCodeRow& row : ErrorCodeTable()) {
    EXPECT_TRUE(names.insert(row.error_name).second) << row.error_name;
    if (std::string(row.when) == "flock") {
      EXPECT_EQ(row.error_number, EWOULDBLOCK);
      EXPECT_EQ(row.code, kLockHeldCode);
      lock_row = true;
    } else {
      EXPECT_EQ(HostErrorCode(row.error_number), row.code) << row.error_name;
      EXPECT_NE(row.code, row.error_number) << row.error_name;
    }
  }
  EXPECT_TRUE(lock_row);
  for (const char* name :
       {"ENOENT", "ENOTDIR", "EMFILE", "ENFILE", "EACCES", "EPERM", "EROFS",
        "ELOOP", "EISDIR", "ENOSPC", "EDQUOT", "EIO", "EINTR", "EPIPE"})
    EXPECT_TRUE(names.count(name)) << name;
}

}  // namespace
}  // namespace fsw
