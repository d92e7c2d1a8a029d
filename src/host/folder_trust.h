// The rule that decides whether the walk into the target folder may take a
// step: an unprivileged user may point the job at its own folders only,
// never, through a link or a parent step, at a folder of someone else's.
// A link counts as placed by its own owner, so what it leads to is judged
// against that owner rather than against the folder that holds it; where
// others may write the folder that holds it, nobody can tell who placed it
// there, so it is not followed at all. Pure, so that both hosts' builds
// share it and test it over tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fsw {

// The owner of a folder or link as far as the rule needs it: an identity to
// compare (a user number, a SID in its text form) and whether it is one of
// the system's own accounts or the job's own user (root and the job's user;
// SYSTEM, Administrators, TrustedInstaller and the job's account).
struct EntryOwner {
  std::string id;
  bool trusted = false;
};

// A folder the walk stands in, as far as the links in it are concerned.
struct WalkFolder {
  EntryOwner owner;
  // Someone besides its owner, root and the job's user may create, rename
  // or move entries in it: by the group or other write bits, or by its
  // access ACL.
  bool others_write = false;
};

/// True when the walk may step from a folder owned by `from` to an entry
/// owned by `to`. A step out of a trusted owner's folder is always safe
/// (root to anyone gives nobody more than root had); out of anyone else's,
/// only to an entry of that same owner.
bool SafeStep(const EntryOwner& from, const EntryOwner& to);

/// True when the walk may follow a link owned by `link` that stands in
/// `folder`: never when others may write the folder, sticky or not (a link
/// keeps its owner when it is moved or renamed, which takes no right on the
/// link, only on the folders; so there its owner says nothing about who put
/// it there), else when the link is a safe step out of the folder.
bool MayFollowLink(const WalkFolder& folder, const EntryOwner& link);

/// True when the walk may go through a link owned by `link`, standing in
/// `folder`, whose first step leads to an entry owned by `leads_to` (the
/// root folder for an absolute link text, else its first component). That
/// first step is judged as a step out of a folder of the link's owner.
bool SafeLinkStep(const WalkFolder& folder, const EntryOwner& link,
                  const EntryOwner& leads_to);

/// True when the walk may pass through an entry with `reparse_tag` (0 for
/// none) that stands in `folder`, is owned by `link` and leads to a folder
/// owned by `target`. Only a name surrogate (a junction, a symbolic link)
/// sends the walk elsewhere; any other entry is a step like every other.
bool SafeReparseStep(const WalkFolder& folder, std::uint32_t reparse_tag,
                     const EntryOwner& link, const EntryOwner& target);

/// True for the owner SIDs (text form, "S-1-...") that count as the
/// system's own: SYSTEM, Administrators and TrustedInstaller.
bool TrustedOwnerSid(const std::string& sid);

// A folder's access ACL as its host read it: the kinds of its entries,
// whether each grants write, and the user or group it names.
enum class AclTag {
  kOwner,
  kNamedUser,
  kOwningGroup,
  kNamedGroup,
  kMask,
  kOther,
  kUnknown
};
struct AclEntry {
  AclTag tag = AclTag::kUnknown;
  bool write = false;
  std::uint32_t id = 0;  // of a named user or group
};
struct AccessAcl {
  enum Kind { kNone, kEntries, kUnreadable } kind = kNone;
  std::vector<AclEntry> entries;  // kEntries: in the order stored
};

/// True when anyone but the owner `owner_uid`, root and the job's user
/// `job_uid` may create entries in a folder with the permission bits `mode`
/// and the access ACL `acl`. Write counts through the other bits, and
/// through the group bits when there is no ACL; with one, through the
/// owning group's entry, a named group's, or a named user's other than
/// those three, when the mask does not take it away. An ACL that could not
/// be read as one, or holds an entry of a kind this rule does not know,
/// counts as letting others write.
bool OthersMayWrite(std::uint32_t mode, const AccessAcl& acl,
                    std::uint32_t owner_uid, std::uint32_t job_uid);

// The file system a link lies on, as far as its owners can be believed.
// Owners prove who placed an entry only where this system's own kernel
// wrote them for the process that made it. On a medium a user brings (a
// stick, an image she made with her own tools) they are whatever she
// wrote there, uid 0 included; on a FUSE file system they are whatever its
// daemon reports.
struct LinkMount {
  bool nosuid = false;  // mounted nosuid: as removable media, user mounts and
  bool nodev = false;   // fstab's user and users entries are (nodev likewise)
  bool fuse = false;    // of a FUSE type (fuse, fuse.*)
  // tmpfs, ramfs or procfs: nothing but the running kernel ever wrote its
  // owners, however it is mounted (/run, /dev/shm and /proc are nosuid).
  bool kernel_made = false;
};

/// Why the owners on the file system `mount` prove nothing ("a nosuid
/// mount", "a nodev mount", "a FUSE file system"), or nullptr when they may
/// be believed. A link on such a file system is never followed, whoever it
/// says owns it; its folders still count by their owners, as they lead
/// nowhere off the medium without a link.
const char* MountDoubt(const LinkMount& mount);

// The steps the rule refuses, each with the text both hosts give for it.
enum class Refusal {
  kLinkLeadsToFolder,     // "link P of O leads to a folder of X"
  kLinkLeadsToLink,       // "link P of O leads to a link of X"
  kLinkInFolderOf,        // "link P of O stands in a folder of X"
  kLinkInWritableFolder,  // "link P stands in a folder that others may write"
  kReachedFrom,           // "P of O is reached from a folder of X"
  kLinkOnDoubtfulMount,   // "link P of O lies on X, where owners prove nothing"
};

/// The reason a walk gives for a refused step: `path` as the walk spelled
/// the entry, `owner` its owner and `other` the owner of the folder it
/// stands in or leads to, as the host names them (a user number, a SID);
/// for a link on a doubtful mount, `other` is what MountDoubt says of it.
std::string RefusalText(Refusal refusal, const std::string& path,
                        const std::string& owner = std::string(),
                        const std::string& other = std::string());

}  // namespace fsw
