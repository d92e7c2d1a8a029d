// The step rule of the walk into the target folder.
#include "host/folder_trust.h"

#include "host/reparse_rule.h"

namespace fsw {

bool SafeStep(const EntryOwner& from, const EntryOwner& to) {
  return from.trusted || from.id == to.id;
}

bool MayFollowLink(const WalkFolder& folder, const EntryOwner& link) {
  if (!SafeStep(folder.owner, link)) return false;
  if (folder.sticky && folder.others_write)
    return link.trusted || link.id == folder.owner.id;
  return true;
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

bool TrustedOwnerSid(const std::string& sid) {
  return sid == "S-1-5-18" ||      // SYSTEM
         sid == "S-1-5-32-544" ||  // Administrators
         sid == "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";  // TrustedInstaller
}

}  // namespace fsw
