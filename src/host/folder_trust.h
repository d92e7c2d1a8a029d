// The rule that decides whether the walk into the target folder may take a
// step: an unprivileged user may point the job at its own folders only,
// never, through a link or a parent step, at a folder of someone else's.
// Pure, so that both hosts' builds share it and test it over tables.
#pragma once

#include <cstdint>
#include <string>

namespace fsw {

// The owner of a folder or link as far as the rule needs it: an identity to
// compare (a user number, a SID in its text form) and whether it is one of
// the system's own accounts (root; SYSTEM, Administrators, TrustedInstaller).
struct EntryOwner {
  std::string id;
  bool trusted = false;
};

/// True when the walk may step from a folder owned by `from` to an entry
/// owned by `to`. A step out of a folder of the system's own is always
/// safe; out of anyone else's, only to an entry of that same owner.
bool SafeStep(const EntryOwner& from, const EntryOwner& to);

/// True when the walk may pass through an entry with `reparse_tag` (0 for
/// none) that stands in the folder owned by `from`, is owned by `link` and
/// leads to a folder owned by `target`. Only a name surrogate (a junction,
/// a symbolic link) sends the walk elsewhere; any other entry is a step like
/// every other.
bool SafeReparseStep(const EntryOwner& from, std::uint32_t reparse_tag,
                     const EntryOwner& link, const EntryOwner& target);

/// True for the owner SIDs (text form, "S-1-...") that count as the
/// system's own: SYSTEM, Administrators and TrustedInstaller.
bool TrustedOwnerSid(const std::string& sid);

}  // namespace fsw
