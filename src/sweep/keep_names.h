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
// their indices, kept up as each name is added, answers the keep test in
// constant time per name.
//
// Where the host's names that differ only in letter case name one entry
// (Windows), a name found in a mask's folder protects the target's name in
// any case: names then compare by the masks' own fold (the code page's
// upper case). Elsewhere they compare byte for byte.
class KeepNames {
 public:
  // No names; they compare byte for byte.
  KeepNames() = default;
  // No names yet; they compare as the profile's host compares names: in
  // the letter case of the masks of its code page where the host's names
  // fold (Windows), else (Linux) byte for byte.
  explicit KeepNames(const HostProfile& profile);

  // Appends a name, the table made ready for it.
  void Add(std::string_view name);

  std::size_t size() const { return ends_.size(); }
  // The i-th name added, as it was added.
  std::string_view Name(std::size_t i) const;
  // Whether a name added compares equal to `name`.
  bool Contains(std::string_view name) const;

 private:
  // The i-th name in the form names compare in.
  std::string_view Compared(std::size_t i) const;
  // Enters name i in the table, unless an equal name is in it already.
  void Place(std::size_t i);

  Text bytes_;                     // the names, back to back
  std::vector<std::size_t> ends_;  // end of each name within bytes_
  bool folded_ = false;
  CodePage fold_;      // the masks' code page, when folded_
  Text folded_bytes_;  // when folded_: the names folded, back to back
  std::vector<std::size_t> folded_ends_;
  // Twice the names or more, a power of two: 0 empty, else index + 1.
  std::vector<std::uint32_t> slots_;
};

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
// order. A folder that is not there adds nothing; raises EInOutError (the
// profile's message) when the listing fails otherwise.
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
