// The step rule of the walk into the target folder.
#include "host/folder_trust.h"

#include "host/reparse_rule.h"

namespace fsw {

// Each text is built by plain joining; for example kLinkLeadsToFolder with path "/a/l", owner
// "1000" and other "0" gives "link /a/l of 1000 leads to a folder of 0".
std::string RefusalText(Refusal refusal, const std::string& path,
                        const std::string& owner, const std::string& other) {
  // The shared "link P of O" opening; kLinkInWritableFolder and kReachedFrom build their own texts
  // instead.
  const std::string link = "link " + path + " of " + owner;
  switch (refusal) {
    case Refusal::kLinkLeadsToFolder:
      return link + " leads to a folder of " + other;
    case Refusal::kLinkLeadsToLink:
      return link + " leads to a link of " + other;
    case Refusal::kLinkInFolderOf:
      return link + " stands in a folder of " + other;
    case Refusal::kLinkInWritableFolder:
      return "link " + path + " stands in a folder that others may write";
    case Refusal::kReachedFrom:
      return path + " of " + owner + " is reached from a folder of " + other;
    case Refusal::kLinkOnDoubtfulMount:
      return link + " lies on " + other + ", where owners prove nothing";
  }
  // Reached only for a value outside the named cases, which gets empty text.
  return std::string();
}

// Example: from an untrusted "1000" to "0" is false; from a trusted owner to "1000" is true.
bool SafeStep(const EntryOwner& from, const EntryOwner& to) {
  return from.trusted || from.id == to.id;
}

bool MayFollowLink(const WalkFolder& folder, const EntryOwner& link) {
  return !folder.others_write && SafeStep(folder.owner, link);
}

bool SafeLinkStep(const WalkFolder& folder, const EntryOwner& link,
                  const EntryOwner& leads_to) {
  // The link is judged against its folder first; its target is then judged against the link's
  // owner, not the folder's.
  return MayFollowLink(folder, link) && SafeStep(link, leads_to);
}

bool SafeReparseStep(const WalkFolder& folder, std::uint32_t reparse_tag,
                     const EntryOwner& link, const EntryOwner& target) {
  // Any other tag, 0 included, passes without a look at owners.
  if (!IsNameSurrogate(reparse_tag)) return true;
  return SafeLinkStep(folder, link, target);
}

const char* MountDoubt(const LinkMount& mount) {
  // Checked first, so a nosuid /proc or /run still counts as believable; after that, fuse, nosuid
  // and nodev are tried in that order to pick the text.
  if (mount.kernel_made) return nullptr;
  if (mount.fuse) return "a FUSE file system";
  if (mount.nosuid) return "a nosuid mount";
  if (mount.nodev) return "a nodev mount";
  return nullptr;
}

bool TrustedOwnerSid(const std::string& sid) {
  return sid == "S-1-5-18" ||      // SYSTEM
         sid == "S-1-5-32-544" ||  // Administrators
         sid ==
             "S-1-5-80-956008885-3418522649-1831038044-1853292631-"
             "2271478464";  // TrustedInstaller
}

bool OthersMayWrite(std::uint32_t mode, const AccessAcl& acl,
                    std::uint32_t owner_uid, std::uint32_t job_uid) {
  constexpr std::uint32_t kGroupWrite = 0020, kOtherWrite = 0002;
  // Other-write grants write whatever the ACL says.
  if ((mode & kOtherWrite) != 0) return true;
  if (acl.kind == AccessAcl::kNone) return (mode & kGroupWrite) != 0;
  if (acl.kind == AccessAcl::kUnreadable) return true;
  // The mask bounds every entry of the group class; without one (an ACL
  // of the three base entries only) nothing is masked.
  bool mask_write = true;
  // A first pass finds the mask, which may be stored after the group entries it bounds; the last
  // mask entry wins.
  for (const AclEntry& e : acl.entries)
    if (e.tag == AclTag::kMask) mask_write = e.write;
  for (const AclEntry& e : acl.entries) {
    switch (e.tag) {
      case AclTag::kOwner:
      case AclTag::kMask:
        break;
      case AclTag::kOther:
        if (e.write) return true;
        break;
      case AclTag::kOwningGroup:
      case AclTag::kNamedGroup:
        if (e.write && mask_write) return true;
        break;
      case AclTag::kNamedUser:
        // Write by the owner, root or the job's user is not counted.
        if (e.write && mask_write && e.id != owner_uid && e.id != 0 &&
            e.id != job_uid)
          return true;
        break;
      case AclTag::kUnknown:
        return true;  // a kind of entry this rule does not know
    }
  }
  return false;
}

}  // namespace fsw
