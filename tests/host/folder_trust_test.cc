// The step rule of the walk into the target folder, over tables of owners
// and reparse tags; built into both hosts' tests.
#include "host/folder_trust.h"

#include "host/reparse_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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
// ones that others may write, such as a temporary folder (root's), a
// user's own drop folder or a folder a group or an ACL lets others write.
const WalkFolder kRootDir{kRoot, false};
const WalkFolder kRootShared{kRoot, true};  // group-writable, no sticky bit
const WalkFolder kUserDir{kUser, false};
const WalkFolder kTmp{kRoot, true};
const WalkFolder kUserTmp{kUser, true};
const WalkFolder kStickyPrivate{kRoot, false};  // sticky, but only root writes
const WalkFolder kAdminsDir{kAdmins, false};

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
      {"root's link in root's folder to a user's", kRootDir, kRoot, kUser,
       true},
      {"an admins' junction in an admins' folder", kAdminsDir, kAdmins, kOther,
       true},
      // A user's link leads only to the user's own entries.
      {"a user's link in the user's folder to the user's", kUserDir, kUser,
       kUser, true},
      {"a user's link in root's folder to the user's", kRootDir, kUser, kUser,
       true},
      {"a user's link in root's folder to root's", kRootDir, kUser, kRoot,
       false},
      {"a user's link in root's folder to another user's", kRootDir, kUser,
       kOther, false},
      {"a user's link in the user's folder to root's", kUserDir, kUser, kRoot,
       false},
      {"a group member's link in root's group folder to root's", kRootShared,
       kUser, kRoot, false},
      {"a group member's link in root's group folder to another user's",
       kRootShared, kUser, kOther, false},
      // Reaching the link: out of a user's folder only the user's own.
      {"another user's link in the user's folder", kUserDir, kOther, kOther,
       false},
      {"root's link in a user's folder", kUserDir, kRoot, kRoot, false},
      // Folders that others may write vouch for no one's link, whoever owns
      // it: a link is moved or renamed there with no right on the link.
      {"a user's link in the temporary folder, even to the user's own", kTmp,
       kUser, kUser, false},
      {"a user's link in the temporary folder to root's", kTmp, kUser, kRoot,
       false},
      {"root's link moved into the temporary folder", kTmp, kRoot, kRoot,
       false},
      {"root's link renamed in root's shared folder", kRootShared, kRoot, kRoot,
       false},
      {"an admins' junction in a folder others may write",
       WalkFolder{kAdmins, true}, kAdmins, kOther, false},
      {"the owner's link in the owner's shared sticky folder", kUserTmp, kUser,
       kUser, false},
      {"another user's link in a user's shared sticky folder", kUserTmp, kOther,
       kOther, false},
      {"a user's link in a sticky folder only root may write", kStickyPrivate,
       kUser, kUser, true},
  };
  for (const LinkCase& c : cases)
    EXPECT_EQ(SafeLinkStep(c.folder, c.link, c.leads_to), c.safe) << c.what;
  // The link alone, before its first step is known.
  EXPECT_TRUE(MayFollowLink(kRootDir, kUser));
  EXPECT_FALSE(MayFollowLink(kTmp, kUser));
  EXPECT_FALSE(MayFollowLink(kTmp, kRoot));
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
  const WalkFolder kSystemDir{kRoot, false};
  const ReparseCase cases[] = {
      {"no reparse point at all", kUserDir, 0, kOther, kRoot, true},
      {"a deduplicated file is no redirection", kUserDir, kDedup, kOther, kRoot,
       true},
      {"a cloud placeholder is no redirection", kUserDir, kCloudFiles, kOther,
       kRoot, true},
      {"admins' junction in an admins' folder to anywhere", kAdminsDir,
       kMountPoint, kAdmins, kOther, true},
      {"SYSTEM's symlink in SYSTEM's folder to a user's", kSystemDir, kSymlink,
       kRoot, kUser, true},
      {"user's junction to the user's own folder", kUserDir, kMountPoint, kUser,
       kUser, true},
      {"user's symlink to the user's own folder", kUserDir, kSymlink, kUser,
       kUser, true},
      {"user's junction in SYSTEM's folder to the user's own", kSystemDir,
       kMountPoint, kUser, kUser, true},
      {"user's junction in SYSTEM's folder to SYSTEM's", kSystemDir,
       kMountPoint, kUser, kRoot, false},
      {"user's junction in an admins' folder to another user's", kAdminsDir,
       kMountPoint, kUser, kOther, false},
      {"user's junction to an admins' folder", kUserDir, kMountPoint, kUser,
       kAdmins, false},
      {"user's symlink to SYSTEM's folder", kUserDir, kSymlink, kUser, kRoot,
       false},
      {"user's junction to another user's folder", kUserDir, kMountPoint, kUser,
       kOther, false},
      {"another user's link in the user's folder", kUserDir, kSymlink, kOther,
       kUser, false},
  };
  for (const ReparseCase& c : cases)
    EXPECT_EQ(SafeReparseStep(c.from, c.tag, c.link, c.target), c.safe)
        << c.what;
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

// The notices quote these texts, and both hosts must word a refusal alike.
TEST(RefusalText, OneWordingPerRefusal) {
  struct TextCase {
    Refusal refusal;
    const char* text;
  };
  const TextCase cases[] = {
      {Refusal::kLinkLeadsToFolder,
       "link /srv/l of 1001 leads to a folder of 1002"},
      {Refusal::kLinkLeadsToLink,
       "link /srv/l of 1001 leads to a link of 1002"},
      {Refusal::kLinkInFolderOf,
       "link /srv/l of 1001 stands in a folder of 1002"},
      {Refusal::kLinkInWritableFolder,
       "link /srv/l stands in a folder that others may write"},
      {Refusal::kReachedFrom,
       "/srv/l of 1001 is reached from a folder of 1002"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(RefusalText(c.refusal, "/srv/l", "1001", "1002"), c.text)
        << c.text;
  EXPECT_EQ(RefusalText(Refusal::kLinkOnDoubtfulMount, "/media/u/S/l", "uid 0",
                        "a nosuid mount"),
            "link /media/u/S/l of uid 0 lies on a nosuid mount, where owners "
            "prove nothing");
}

// Owners prove who placed a link only where this kernel wrote them: not on
// a medium a user brings (mounted nosuid or nodev, as desktops, user
// mounts and fstab's user entries mount them), nor under FUSE.
TEST(MountDoubt, OwnersOnAUsersMediumProveNothing) {
  struct MountCase {
    const char* what;
    LinkMount mount;
    const char* doubt;  // nullptr: the owners count
  };
  const MountCase cases[] = {
      {"a plain mount (/, /srv)", {false, false, false, false}, nullptr},
      // A hardened /home on ext4 reads the same: the rule's cost.
      {"a stick the desktop mounted, a hardened /home",
       {true, true, false, false},
       "a nosuid mount"},
      {"an fstab user entry (nosuid only)",
       {true, false, false, false},
       "a nosuid mount"},
      {"nodev alone", {false, true, false, false}, "a nodev mount"},
      {"a FUSE mount without either flag",
       {false, false, true, false},
       "a FUSE file system"},
      {"a FUSE mount a user made (nosuid, nodev)",
       {true, true, true, false},
       "a FUSE file system"},
      {"/run, /dev/shm, /proc: tmpfs or procfs, nosuid and nodev",
       {true, true, false, true},
       nullptr},
  };
  for (const MountCase& c : cases) {
    const char* doubt = MountDoubt(c.mount);
    EXPECT_EQ(doubt == nullptr ? std::string("(none)") : std::string(doubt),
              c.doubt == nullptr ? std::string("(none)") : std::string(c.doubt))
        << c.what;
  }
}

}  // namespace
}  // namespace fsw
