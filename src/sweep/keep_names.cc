// The keep list: the masks resolved into the exact names they match, and
// the keep test of the sweep, which resolves only other folders' masks.
#include "sweep/keep_names.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "base/failure.h"
#include "log/run_log.h"
#include "sweep/mask.h"

namespace fsw {

namespace {

std::size_t HashName(std::string_view name) {
  return std::hash<std::string_view>{}(name);
}

}  // namespace

void AddKeepName(KeepNames& keep, std::string_view name) {
  keep.bytes.append(name);
  keep.ends.push_back(keep.bytes.size());
  keep.indexed = false;
}

void AppendFoldedName(Text* out, std::string_view name, const CodePage& cp) {
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t width = cp.CharWidth(name, i);
    if (width == 1) {
      out->push_back(static_cast<char>(cp.upper[static_cast<unsigned char>(name[i])]));
    } else if (width == 2 && !cp.utf8) {
      const std::uint32_t pair =
          cp.UpperPair(static_cast<std::uint32_t>(static_cast<unsigned char>(name[i])) << 8 |
                       static_cast<unsigned char>(name[i + 1]));
      out->push_back(static_cast<char>(pair >> 8));
      out->push_back(static_cast<char>(pair & 0xFF));
    } else {
      out->append(name.substr(i, width));
    }
    i += width;
  }
}

void FoldKeepNamesAs(KeepNames& keep, const CodePage& cp) {
  keep.folded = cp.windows_host;
  if (keep.folded) keep.fold = cp;
  keep.indexed = false;
}

namespace {

// The form names are compared in: as they are, or folded.
std::string_view Compared(const KeepNames& keep, std::size_t i) {
  if (!keep.folded) return keep.Name(i);
  const std::size_t begin = i == 0 ? 0 : keep.folded_ends[i - 1];
  return std::string_view(keep.folded_bytes).substr(begin, keep.folded_ends[i] - begin);
}

}  // namespace

void IndexKeepNames(const KeepNames& keep) {
  keep.slots.clear();
  keep.folded_bytes.clear();
  keep.folded_ends.clear();
  keep.indexed = true;
  if (keep.ends.empty()) return;
  if (keep.folded) {
    keep.folded_bytes.reserve(keep.bytes.size());
    keep.folded_ends.reserve(keep.size());
    for (std::size_t i = 0; i < keep.size(); ++i) {
      AppendFoldedName(&keep.folded_bytes, keep.Name(i), keep.fold);
      keep.folded_ends.push_back(keep.folded_bytes.size());
    }
  }
  std::size_t capacity = 16;
  while (capacity < keep.size() * 2) capacity *= 2;  // at most half full
  keep.slots.assign(capacity, 0);
  for (std::size_t i = 0; i < keep.size(); ++i) {
    const std::string_view name = Compared(keep, i);
    std::size_t slot = HashName(name) & (capacity - 1);
    for (;;) {
      const std::uint32_t held = keep.slots[slot];
      if (held == 0) {
        keep.slots[slot] = static_cast<std::uint32_t>(i + 1);
        break;
      }
      if (Compared(keep, held - 1) == name) break;  // a duplicate: once is enough
      slot = (slot + 1) & (capacity - 1);
    }
  }
}

bool KeepNames::Contains(std::string_view name) const {
  if (!indexed) IndexKeepNames(*this);
  if (slots.empty()) return false;
  if (folded) {
    scratch.clear();
    AppendFoldedName(&scratch, name, fold);
    name = scratch;
  }
  const std::size_t mask = slots.size() - 1;
  for (std::size_t slot = HashName(name) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots[slot];
    if (held == 0) return false;
    if (Compared(*this, held - 1) == name) return true;
  }
}

KeepNames ResolveMasks(FileSystem& fs, const std::vector<Text>& masks,
                       const CodePage& cp, std::vector<Text>* here) {
  // Masks that share a folder are resolved in one listing of it; the names
  // are then put together in mask order, within a mask in listing order.
  std::vector<MaskParts> parts;
  parts.reserve(masks.size());
  for (const Text& mask : masks) parts.push_back(SplitMaskFolder(mask, cp));

  std::vector<KeepNames> found(masks.size());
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
    const Text& folder = parts[first].folder;
    if (here != nullptr && folder.empty()) {
      for (std::size_t i : group) here->push_back(parts[i].pattern);
      continue;
    }
    std::unique_ptr<DirListing> listing;
    HostStatus listed = fs.OpenListing(folder, false, &listing);
    if (listed.Done()) {
      const DirEntry* e;
      while ((e = listing->Next(&listed)) != nullptr)
        for (std::size_t i : group)
          if (MaskMatches(parts[i].pattern, e->Name, cp))
            AddKeepName(found[i], e->Name);
      listing.reset();
    }
    // A folder that is not there protects nothing. A listing that failed or
    // broke off may have missed protected names, and sweeping with a keep
    // list short of them would delete what the masks protect: the run stops.
    if (listed.Failed())
      RaiseFailure(FailureKind::kInOutError, InOutMessage(listed.code),
                   "cannot list " + (folder.empty() ? Text(".") : folder) +
                       " for the masks (error " + std::to_string(listed.code) +
                       "): nothing deleted");
  }

  // Mostly one mask matched anything: its names are the list as they stand.
  std::size_t matched = 0;
  for (const KeepNames& f : found) matched += f.size() != 0;
  if (matched <= 1) {
    for (KeepNames& f : found)
      if (f.size() != 0) return std::move(f);
    return KeepNames();
  }

  KeepNames keep;
  std::size_t bytes = 0, count = 0;
  for (const KeepNames& f : found) {
    bytes += f.bytes.size();
    count += f.size();
  }
  keep.bytes.reserve(bytes);
  keep.ends.reserve(count);
  for (const KeepNames& f : found)
    for (std::size_t i = 0; i < f.size(); ++i) AddKeepName(keep, f.Name(i));
  return keep;
}

KeepTest BuildKeepTest(FileSystem& fs, const std::vector<Text>& masks,
                       const CodePage& cp) {
  std::vector<Text> here;
  KeepTest keep;
  keep.elsewhere = ResolveMasks(fs, masks, cp, &here);
  FoldKeepNamesAs(keep.elsewhere, cp);
  keep.here = SortMasks(here, cp);
  return keep;
}

}  // namespace fsw
