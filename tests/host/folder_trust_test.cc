// The step rule of the walk into the target folder, over tables of owners
// and reparse tags; built into both hosts' tests.
#include "host/folder_trust.h"

#include "host/reparse_rule.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace fsw {
namespace {

const EntryOwner kRoot{"0", true};
const EntryOwner kUser{"1000", false};
const EntryOwner kOther{"1001", false};
// Another trusted account: trusted owners need not share one identity.
const EntryOwner kAdmins{"S-1-5-32-544", true};

struct StepCase {
  const char* what;
  EntryOwner from, to;
  bool safe;
};

TEST(SafeStep, OnlyAnUntrustedFolderBindsItsStepsToItsOwnOwner) {
  const StepCase cases[] = {
      {"root's folder to root's entry", kRoot, kRoot, true},
      {"root's folder to a user's entry", kRoot, kUser, true},
      {"one trusted account's folder to another's", kAdmins, kRoot, true},
      {"a user's folder to the same user's entry", kUser, kUser, true},
      {"a user's folder to root's entry", kUser, kRoot, false},
      {"a user's folder to another user's entry", kUser, kOther, false},
      {"a user's folder to a trusted account's entry", kUser, kAdmins, false},
  };
  for (const StepCase& c : cases)
    EXPECT_EQ(SafeStep(c.from, c.to), c.safe) << c.what;
}

struct ReparseCase {
  const char* what;
  EntryOwner from;
  std::uint32_t tag;
  EntryOwner link, target;
  bool safe;
};

constexpr std::uint32_t kMountPoint = 0xA0000003;  // a junction
constexpr std::uint32_t kSymlink = 0xA000000C;
constexpr std::uint32_t kDedup = 0x80000013;       // no name surrogate
constexpr std::uint32_t kCloudFiles = 0x9000001A;  // no name surrogate

TEST(SafeReparseStep, NameSurrogatesOutOfAnUntrustedFolderStayWithItsOwner) {
  const ReparseCase cases[] = {
      {"no reparse point at all", kUser, 0, kOther, kRoot, true},
      {"a deduplicated file is no redirection", kUser, kDedup, kOther, kRoot, true},
      {"a cloud placeholder is no redirection", kUser, kCloudFiles, kOther, kRoot, true},
      {"junction in an admins' folder to anywhere", kAdmins, kMountPoint, kUser, kOther, true},
      {"symlink in SYSTEM's folder to a user's", kRoot, kSymlink, kRoot, kUser, true},
      {"user's junction to the user's own folder", kUser, kMountPoint, kUser, kUser, true},
      {"user's symlink to the user's own folder", kUser, kSymlink, kUser, kUser, true},
      {"user's junction to an admins' folder", kUser, kMountPoint, kUser, kAdmins, false},
      {"user's symlink to SYSTEM's folder", kUser, kSymlink, kUser, kRoot, false},
      {"user's junction to another user's folder", kUser, kMountPoint, kUser, kOther, false},
      {"another user's link in the user's folder", kUser, kSymlink, kOther, kUser, false},
  };
  for (const ReparseCase& c : cases)
    EXPECT_EQ(SafeReparseStep(c.from, c.tag, c.link, c.target), c.safe) << c.what;
  EXPECT_TRUE(IsNameSurrogate(kMountPoint));
  EXPECT_TRUE(IsNameSurrogate(kSymlink));
  EXPECT_FALSE(IsNameSurrogate(kDedup));
  EXPECT_FALSE(IsNameSurrogate(kCloudFiles));
  EXPECT_FALSE(IsNameSurrogate(0));
}

TEST(TrustedOwnerSid, TheSystemsOwnAccountsOnly) {
  for (const char* sid :
       {"S-1-5-18", "S-1-5-32-544",
        "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"})
    EXPECT_TRUE(TrustedOwnerSid(sid)) << sid;
  for (const char* sid : {"", "S-1-5-32-545", "S-1-5-19", "S-1-5-20",
                          "S-1-5-21-1004336348-1177238915-682003330-500",
                          "S-1-5-21-1004336348-1177238915-682003330-1001",
                          "S-1-1-0", "S-1-5-18-1", "s-1-5-18"})
    EXPECT_FALSE(TrustedOwnerSid(sid)) << sid;
}

}  // namespace
}  // namespace fsw
