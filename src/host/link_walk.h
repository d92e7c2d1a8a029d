// The walk into the target folder on a host where the walk follows each
// link itself: every link is read and its text walked in turn, each hop
// judged by the step rule, so the system never follows a chain of links
// on its own. A link whose text the host will not give is not followed at
// all, whoever placed it. Kept apart from the system's calls (they come
// through WalkSteps) so that chains of links are tested on every build.
#pragma once

#include <cstddef>
#include <string>

#include "host/folder_trust.h"
#include "host/host.h"

namespace fsw {

// What one component of the path turned out to be, opened as itself.
struct StepFound {
  enum class Kind {
    kFolder,      // a folder, or a reparse point that redirects nothing
    kLink,        // a link whose text the host gave (`text`)
    kOpaqueLink,  // a link whose text the host will not give
    kOther,       // a file or anything else that holds no folder
  };
  Kind kind = Kind::kOther;
  EntryOwner owner;  // its owner, `trusted` as the step rule takes it
  bool owner_known = false;
  std::wstring text;      // a link's target as the link spells it
  bool relative = false;  // `text` is taken from the folder holding the link
};

// The host's side of the walk: it opens and holds what the walk reaches,
// so nothing checked can be swapped before the folder is entered.
class WalkSteps {
 public:
  virtual ~WalkSteps() = default;
  /// The length of the root of the absolute path `path` ("C:\", a share's
  /// "\\server\share\"); 0 when `path` has none the host can place.
  virtual std::size_t RootLength(const std::wstring& path) = 0;
  /// Opens `path` (absolute, a root or a component below one) as itself,
  /// no link followed, holds it and says in `found` what it is: done,
  /// kNotThere when nothing is there, else the host's error.
  virtual HostStatus OpenStep(const std::wstring& path, StepFound* found) = 0;
  /// Who owns the folder `path`, which the walk holds, and whether others
  /// may add entries to it; false when the host cannot say.
  virtual bool FolderRights(const std::wstring& path, WalkFolder* folder) = 0;
  /// `path` as the administrator is shown it, in the job's code page.
  virtual std::string Shown(const std::wstring& path) = 0;
};

// More links than this on one walk end it, as a loop of links would.
inline constexpr int kMaxLinkHops = 40;

/// Walks the absolute path `full` from its root one component at a time,
/// following every link by its text (a relative one from the link's
/// folder), and says in `reached` the folder's path with no link in it.
/// Each link must stand in a folder others may not add to, and be a safe
/// step out of it; the first step out of a link is judged as one out of a
/// folder of the link's owner. Done, kNotThere when a component is missing
/// or no folder, or why it stopped: a refusal (kRefusedCode) or the host's
/// error.
HostStatus WalkFollowingLinks(WalkSteps& steps, const std::wstring& full,
                              std::wstring* reached);

}  // namespace fsw
