// The keep list: the masks resolved into the exact names they match, and
// the keep test of the sweep, which resolves only other folders' masks.
#include "sweep/keep_names.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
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

void FoldKeepNamesAs(KeepNames& keep, const HostProfile& profile) {
  keep.folded = profile.names_fold;
  if (keep.folded) keep.fold = profile.code_page;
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

std::vector<MaskFolder> GroupMasksByFolder(const std::vector<Text>& masks,
                                           const HostProfile& profile) {
  std::vector<MaskFolder> groups;
  for (const Text& mask : masks) {
    MaskParts parts = SplitMaskFolder(mask, profile);
    if (parts.pattern.empty()) continue;
    auto group = std::find_if(groups.begin(), groups.end(), [&](const MaskFolder& g) {
      return g.folder == parts.folder;
    });
    if (group == groups.end())
      group = groups.insert(groups.end(), MaskFolder{std::move(parts.folder), {}});
    group->patterns.push_back(std::move(parts.pattern));
  }
  return groups;
}

// A listing for the masks that failed or broke off.
[[noreturn]] void RaiseMaskListingFailure(const Text& folder, const HostStatus& listed,
                                          const HostProfile& profile) {
  RaiseFailure(FailureKind::kInOutError, InOutMessage(listed.code, profile.messages),
               "cannot list " + (folder.empty() ? Text(".") : folder) +
                   " for the masks (error " + std::to_string(listed.code) +
                   "): nothing deleted");
}

void ResolveMaskFolder(FileSystem& fs, const MaskFolder& group,
                       const HostProfile& profile, KeepNames* names) {
  const CodePage& cp = profile.code_page;
  std::unique_ptr<DirListing> listing;
  HostStatus listed = fs.OpenListing(group.folder, false, &listing);
  if (listed.Done()) {
    const DirEntry* e;
    while ((e = listing->Next(&listed)) != nullptr)
      for (const Text& pattern : group.patterns)
        if (MaskMatches(pattern, e->Name, cp) ||
            (!e->ShortName.empty() && MaskMatches(pattern, e->ShortName, cp))) {
          AddKeepName(*names, e->Name);
          break;
        }
    listing.reset();
  }
  // A folder that is not there protects nothing. A listing that failed or
  // broke off may have missed protected names, and sweeping with a keep
  // list short of them would delete what the masks protect: the run stops.
  if (listed.Failed()) RaiseMaskListingFailure(group.folder, listed, profile);
}

// Each file of the current folder that `here` matches by its short name
// and not by its own, as an exact name to keep; a listing that fails stops
// the run, as for another folder's masks.
void AddShortNameMatches(FileSystem& fs, const MaskSet& here, const HostProfile& profile,
                         KeepNames* names) {
  std::unique_ptr<DirListing> listing;
  HostStatus listed = fs.OpenListing(Text(), false, &listing);
  if (listed.Done()) {
    while (const DirEntry* e = listing->Next(&listed))
      if (!e->ShortName.empty() && here.Matches(e->ShortName) && !here.Matches(e->Name))
        AddKeepName(*names, e->Name);
    listing.reset();
  }
  if (listed.Failed()) RaiseMaskListingFailure(Text(), listed, profile);
}

KeepTest BuildKeepTest(FileSystem& fs, const std::vector<Text>& masks,
                       const HostProfile& profile) {
  KeepTest keep;
  std::vector<Text> here;
  for (MaskFolder& group : GroupMasksByFolder(masks, profile)) {
    if (group.folder.empty())
      here = std::move(group.patterns);
    else
      ResolveMaskFolder(fs, group, profile, &keep.elsewhere);
  }
  keep.here = SortMasks(here, profile.code_page);
  // The sweep's own listing asks for no short names, which cost the host
  // time on every entry: the masks on the current folder that match a
  // file by its short name alone find it in a listing of names first. That
  // listing costs about what the sweep's does, so it is left out where no
  // mask could match an 8.3 name ("*.html", say).
  const auto could_match_short = [&](const Text& pattern) {
    return MaskCouldMatchShortName(pattern, profile.code_page);
  };
  if (profile.short_names && std::any_of(here.begin(), here.end(), could_match_short))
    AddShortNameMatches(fs, keep.here, profile, &keep.elsewhere);
  FoldKeepNamesAs(keep.elsewhere, profile);
  return keep;
}

}  // namespace fsw
