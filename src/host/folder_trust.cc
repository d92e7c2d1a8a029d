// The step rule of the walk into the target folder.
#include "host/folder_trust.h"

#include "host/reparse_rule.h"

namespace fsw {

std::string RefusalText(Refusal refusal, const std::string& path,
                        const std::string& owner, const std::string& other) {
  const std::string link = "link " + path + " of " + owner;
  switch (refusal) {
    case Refusal::kLinkLeadsToFolder: return link + " leads to a folder of " + other;
    case Refusal::kLinkLeadsToLink: return link + " leads to a link of " + other;
    case Refusal::kLinkInFolderOf: return link + " stands in a folder of " + other;
    case Refusal::kLinkInWritableFolder:
      return "link " + path + " stands in a folder that others may write";
    case Refusal::kReachedFrom:
      return path + " of " + owner + " is reached from a folder of " + other;
    case Refusal::kLinkOnDoubtfulMount:
      return link + " lies on " + other + ", where owners prove nothing";
  }
  return std::string();
}

bool SafeStep(const EntryOwner& from, const EntryOwner& to) {
  return from.trusted || from.id == to.id;
}

bool MayFollowLink(const WalkFolder& folder, const EntryOwner& link) {
  return !folder.others_write && SafeStep(folder.owner, link);
}

bool SafeLinkStep(const WalkFolder& folder, const EntryOwner& link,
                  const EntryOwner& leads_to) {
  return MayFollowLink(folder, link) && SafeStep(link, leads_to);
}

bool SafeReparseStep(const WalkFolder& folder, std::uint32_t reparse_tag,
                     const EntryOwner& link, const EntryOwner& target) {
  if (!IsNameSurrogate(reparse_tag)) return true;
  return SafeLinkStep(folder, link, target);
}

const char* MountDoubt(const LinkMount& mount) {
  if (mount.kernel_made) return nullptr;
  if (mount.fuse) return "a FUSE file system";
  if (mount.nosuid) return "a nosuid mount";
  if (mount.nodev) return "a nodev mount";
  return nullptr;
}

bool TrustedOwnerSid(const std::string& sid) {
  return sid == "S-1-5-18" ||      // SYSTEM
         sid == "S-1-5-32-544" ||  // Administrators
         sid == "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";  // TrustedInstaller
}

namespace {

// The tags and the write permission of the ACL's entries.
constexpr std::uint16_t kAclUserObj = 0x01;
constexpr std::uint16_t kAclUser = 0x02;
constexpr std::uint16_t kAclGroupObj = 0x04;
constexpr std::uint16_t kAclGroup = 0x08;
constexpr std::uint16_t kAclMask = 0x10;
constexpr std::uint16_t kAclOther = 0x20;
constexpr std::uint16_t kAclWrite = 0x02;
constexpr std::uint32_t kAclVersion = 2;
constexpr std::size_t kAclHeader = 4;
constexpr std::size_t kAclEntry = 8;

std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = width; i-- > 0;)
    v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

}  // namespace

bool OthersMayWrite(std::uint32_t mode, std::string_view acl,
                    std::uint32_t owner_uid, std::uint32_t job_uid) {
  constexpr std::uint32_t kGroupWrite = 0020, kOtherWrite = 0002;
  if ((mode & kOtherWrite) != 0) return true;
  if (acl.empty()) return (mode & kGroupWrite) != 0;
  if (acl.size() < kAclHeader || (acl.size() - kAclHeader) % kAclEntry != 0 ||
      LittleEndian(acl, 0, 4) != kAclVersion)
    return true;
  // The mask bounds every entry of the group class; without one (an ACL
  // of the three base entries only) nothing is masked.
  std::uint16_t mask = 07;
  for (std::size_t at = kAclHeader; at < acl.size(); at += kAclEntry)
    if (LittleEndian(acl, at, 2) == kAclMask)
      mask = static_cast<std::uint16_t>(LittleEndian(acl, at + 2, 2));
  for (std::size_t at = kAclHeader; at < acl.size(); at += kAclEntry) {
    const std::uint32_t tag = LittleEndian(acl, at, 2);
    const std::uint32_t perm = LittleEndian(acl, at + 2, 2);
    const std::uint32_t id = LittleEndian(acl, at + 4, 4);
    switch (tag) {
      case kAclUserObj:
      case kAclMask:
        break;
      case kAclOther:
        if ((perm & kAclWrite) != 0) return true;
        break;
      case kAclGroupObj:
      case kAclGroup:
        if ((perm & mask & kAclWrite) != 0) return true;
        break;
      case kAclUser:
        if ((perm & mask & kAclWrite) != 0 && id != owner_uid && id != 0 &&
            id != job_uid)
          return true;
        break;
      default:
        return true;  // a kind of entry this rule does not know
    }
  }
  return false;
}

}  // namespace fsw
