// The keep list: the masks resolved into the exact names they match.
#include <cstddef>
#include <utility>
#include <vector>

#include "sweep/sweep.h"

namespace fsw {

KeepNames BuildKeepNames(FileSystem& fs, const std::vector<Text>& masks,
                         const CodePage& cp) {
  // Masks that share a folder are resolved in one listing of it; the names
  // are then put together in mask order, within a mask in listing order.
  std::vector<MaskParts> parts;
  parts.reserve(masks.size());
  for (const Text& mask : masks) parts.push_back(SplitMaskFolder(mask));

  std::vector<std::vector<Text>> found(masks.size());
  std::vector<bool> listed(masks.size(), false);
  for (std::size_t first = 0; first < masks.size(); ++first) {
    if (listed[first]) continue;
    std::vector<std::size_t> group;
    for (std::size_t i = first; i < masks.size(); ++i) {
      if (!listed[i] && parts[i].folder == parts[first].folder) {
        listed[i] = true;
        if (!parts[i].pattern.empty()) group.push_back(i);
      }
    }
    if (group.empty()) continue;  // empty masks name nothing: no listing
    fs.ListDirectory(parts[first].folder, false, [&](const DirEntry& e) {
      for (std::size_t i : group)
        if (MaskMatches(parts[i].pattern, e.Name, cp)) found[i].push_back(e.Name);
    });
  }

  KeepNames keep;
  std::size_t total = 0;
  for (const auto& names : found) total += names.size();
  keep.names.reserve(total);
  for (auto& names : found)
    for (Text& name : names) keep.names.push_back(std::move(name));
  // The views are taken only now that `names` no longer moves.
  keep.set.reserve(keep.names.size());
  for (const Text& name : keep.names) keep.set.insert(name);
  return keep;
}

}  // namespace fsw
