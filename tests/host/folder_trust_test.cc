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

// Folders as the walk meets them: plain ones of each owner, and shared
// sticky ones such as a temporary folder (root's) or a user's own drop
// folder that others may write.
const WalkFolder kRootDir{kRoot, false, false};
const WalkFolder kRootShared{kRoot, false, true};  // group-writable, no sticky bit
const WalkFolder kUserDir{kUser, false, false};
const WalkFolder kTmp{kRoot, true, true};
const WalkFolder kUserTmp{kUser, true, true};
const WalkFolder kStickyPrivate{kRoot, true, false};  // sticky, but only root writes
const WalkFolder kAdminsDir{kAdmins, false, false};

struct LinkCase {
  const char* what;
  WalkFolder folder;
  EntryOwner link, leads_to;
  bool safe;
};

TEST(SafeLinkStep, ALinkLeadsOnlyWhereItsOwnOwnerMayStep) {
  const LinkCase cases[] = {
      // Trusted links lead anywhere, wherever they stand (the folder's own
      // rule still applies to reaching the link at all).
      {"root's link in root's folder to root's", kRootDir, kRoot, kRoot, true},
      {"root's link in root's folder to a user's", kRootDir, kRoot, kUser, true},
      {"root's link in the temporary folder", kTmp, kRoot, kRoot, true},
      {"an admins' junction in an admins' folder", kAdminsDir, kAdmins, kOther, true},
      // A user's link leads only to the user's own entries.
      {"a user's link in the user's folder to the user's", kUserDir, kUser, kUser, true},
      {"a user's link in root's folder to the user's", kRootDir, kUser, kUser, true},
      {"a user's link in root's folder to root's", kRootDir, kUser, kRoot, false},
      {"a user's link in root's folder to another user's", kRootDir, kUser, kOther, false},
      {"a user's link in the user's folder to root's", kUserDir, kUser, kRoot, false},
      {"a group member's link in root's group folder to root's", kRootShared, kUser, kRoot, false},
      {"a group member's link in root's group folder to another user's",
       kRootShared, kUser, kOther, false},
      // Reaching the link: out of a user's folder only the user's own.
      {"another user's link in the user's folder", kUserDir, kOther, kOther, false},
      {"root's link in a user's folder", kUserDir, kRoot, kRoot, false},
      // Sticky folders that others may write vouch for no one's link.
      {"a user's link in the temporary folder, even to the user's own", kTmp, kUser, kUser, false},
      {"a user's link in the temporary folder to root's", kTmp, kUser, kRoot, false},
      {"the owner's link in the owner's shared sticky folder", kUserTmp, kUser, kUser, true},
      {"another user's link in a user's shared sticky folder", kUserTmp, kOther, kOther, false},
      {"a user's link in a sticky folder only root may write", kStickyPrivate, kUser, kUser, true},
  };
  for (const LinkCase& c : cases)
    EXPECT_EQ(SafeLinkStep(c.folder, c.link, c.leads_to), c.safe) << c.what;
  // The link alone, before its first step is known.
  EXPECT_TRUE(MayFollowLink(kRootDir, kUser));
  EXPECT_FALSE(MayFollowLink(kTmp, kUser));
  EXPECT_TRUE(MayFollowLink(kTmp, kRoot));
  EXPECT_FALSE(MayFollowLink(kUserDir, kOther));
}

struct ReparseCase {
  const char* what;
  WalkFolder from;
  std::uint32_t tag;
  EntryOwner link, target;
  bool safe;
};

constexpr std::uint32_t kMountPoint = 0xA0000003;  // a junction
constexpr std::uint32_t kSymlink = 0xA000000C;
constexpr std::uint32_t kDedup = 0x80000013;       // no name surrogate
constexpr std::uint32_t kCloudFiles = 0x9000001A;  // no name surrogate

TEST(SafeReparseStep, ANameSurrogateLeadsOnlyWhereItsOwnOwnerMayStep) {
  const WalkFolder kSystemDir{kRoot, false, false};
  const ReparseCase cases[] = {
      {"no reparse point at all", kUserDir, 0, kOther, kRoot, true},
      {"a deduplicated file is no redirection", kUserDir, kDedup, kOther, kRoot, true},
      {"a cloud placeholder is no redirection", kUserDir, kCloudFiles, kOther, kRoot, true},
      {"admins' junction in an admins' folder to anywhere", kAdminsDir, kMountPoint, kAdmins, kOther, true},
      {"SYSTEM's symlink in SYSTEM's folder to a user's", kSystemDir, kSymlink, kRoot, kUser, true},
      {"user's junction to the user's own folder", kUserDir, kMountPoint, kUser, kUser, true},
      {"user's symlink to the user's own folder", kUserDir, kSymlink, kUser, kUser, true},
      {"user's junction in SYSTEM's folder to the user's own", kSystemDir, kMountPoint, kUser, kUser, true},
      {"user's junction in SYSTEM's folder to SYSTEM's", kSystemDir, kMountPoint, kUser, kRoot, false},
      {"user's junction in an admins' folder to another user's", kAdminsDir, kMountPoint, kUser, kOther, false},
      {"user's junction to an admins' folder", kUserDir, kMountPoint, kUser, kAdmins, false},
      {"user's symlink to SYSTEM's folder", kUserDir, kSymlink, kUser, kRoot, false},
      {"user's junction to another user's folder", kUserDir, kMountPoint, kUser, kOther, false},
      {"another user's link in the user's folder", kUserDir, kSymlink, kOther, kUser, false},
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
