// The masks' names put together in mask order, duplicates kept, for the
// tests that compare whole lists: the run itself needs only whether a name
// is kept, never in which order or how often.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "sweep/keep_names.h"
#include "sweep/mask.h"

namespace fsw {

// Each folder is listed once, as the run lists it; the names a mask takes
// are then those of its folder's listing that it matches, in listing order.
inline KeepNames NamesInMaskOrder(FileSystem& fs, const std::vector<Text>& masks,
                                  const HostProfile& profile) {
  const CodePage& cp = profile.code_page;
  const std::vector<MaskFolder> groups = GroupMasksByFolder(masks, profile);
  std::vector<KeepNames> listed(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g)
    ResolveMaskFolder(fs, groups[g], profile, &listed[g]);
  KeepNames keep;
  for (const Text& mask : masks) {
    const MaskParts parts = SplitMaskFolder(mask, profile);
    if (parts.pattern.empty()) continue;
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const MaskFolder& g) {
      return g.folder == parts.folder;
    });
    const KeepNames& names = listed[static_cast<std::size_t>(group - groups.begin())];
    for (std::size_t i = 0; i < names.size(); ++i)
      if (MaskMatches(parts.pattern, names.Name(i), cp)) AddKeepName(keep, names.Name(i));
  }
  return keep;
}

}  // namespace fsw
