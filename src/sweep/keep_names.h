// The keep list: the names the masks resolve to, and the keep test the
// sweep asks of each entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/host_profile.h"
#include "base/types.h"
#include "host/host.h"
#include "sweep/mask_set.h"

namespace fsw {

// The exact names the masks matched, each folder's in its listing order.
// They stand back to back in one buffer, and an open-addressing table of
// their indices answers the keep test in constant time per name. The table
// is made at the first keep test, so a sweep that finds no candidate never
// pays for it.
//
// Where the host's names that differ only in letter case name one entry
// (Windows), a name found in a mask's folder protects the target's name in
// any case: with `folded`, names compare by the masks' own fold (the code
// page's upper case). Elsewhere they compare byte for byte.
struct KeepNames {
  Text bytes;                        // the names, back to back
  std::vector<std::size_t> ends;     // end of each name within `bytes`
  mutable std::vector<std::uint32_t> slots;  // 0: empty, else index + 1
  mutable bool indexed = false;
  bool folded = false;
  CodePage fold;                     // the masks' code page, with `folded`
  mutable Text folded_bytes;         // the names folded, back to back
  mutable std::vector<std::size_t> folded_ends;
  mutable Text scratch;              // a name being looked up, folded

  std::size_t size() const { return ends.size(); }
  std::string_view Name(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes).substr(begin, ends[i] - begin);
  }
  bool Contains(std::string_view name) const;
};

// Appends a name; Index makes the table once all names are in (Contains
// does it when it has not been done).
void AddKeepName(KeepNames& keep, std::string_view name);
void IndexKeepNames(const KeepNames& keep);

// Makes the names compare in letter case as the masks of the profile's
// code page do, where the host's names fold (Windows); elsewhere (Linux)
// they keep the byte comparison.
void FoldKeepNamesAs(KeepNames& keep, const HostProfile& profile);

// `name` in the masks' upper case: a one-byte character by cp.upper, a
// two-byte one by its pair, a UTF-8 sequence as it is.
void AppendFoldedName(Text* out, std::string_view name, const CodePage& cp);

// A folder the masks name, and the patterns of the masks that name it.
struct MaskFolder {
  Text folder;                 // "" for the current one
  std::vector<Text> patterns;  // in mask order, none empty
};

// The masks grouped by the folder they name, in the order the folders first
// appear, so that each folder is listed once however many masks name it.
// An empty pattern names nothing: a folder named by such masks only has no
// group and is not listed.
std::vector<MaskFolder> GroupMasksByFolder(const std::vector<Text>& masks,
                                           const HostProfile& profile);

// Lists the group's folder (relative to the current directory) once and
// appends to `names` each entry that one of its patterns matches, in listing
// order. A folder that is not there adds nothing; raises EInOutError (the profile's
// message) when the listing fails otherwise.
void ResolveMaskFolder(FileSystem& fs, const MaskFolder& group,
                       const HostProfile& profile, KeepNames* names);

// What protects a file in the sweep. Masks of other folders are resolved
// into names beforehand; the masks of the current folder are tried on each
// entry when the sweep meets it, so that nothing of the folder is recorded
// and memory stays flat however large it is. For every entry there at the
// start the answer is that of the resolved names; an entry made during the
// run that a mask matches is kept as well.
struct KeepTest {
  KeepNames elsewhere;
  MaskSet here;
  bool Protects(std::string_view name) const {
    return here.Matches(name) || elsewhere.Contains(name);
  }
};

// Lists every folder the masks name except the current one, which the sweep
// lists. Raises EInOutError when one of those listings fails other than
// for a missing folder.
KeepTest BuildKeepTest(FileSystem& fs, const std::vector<Text>& masks,
                       const HostProfile& profile);

}  // namespace fsw
