// The folder sweep: mask matching, the keep list, the cutoff, the decision
// per entry and the age sweep over the current directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/types.h"
#include "host/host.h"
#include "log/run_log.h"
#include "sweep/mask_set.h"

namespace fsw {

// A mask split at its last '/': the folder to list ("" for the current one)
// and the wildcard pattern for the names in it.
struct MaskParts {
  Text folder;
  Text pattern;
};
MaskParts SplitMaskFolder(const Text& mask, const CodePage& cp = CodePage{});

// "*" any run, "?" one character, ASCII letters in either case, other
// characters exactly; "*.*" matches every name. A character is a whole
// UTF-8 sequence where names are UTF-8 (a lone byte that begins none is one
// of its own), a lead byte with its second byte on a double-byte code page,
// one byte elsewhere; mask and name are compared character by character.
bool MaskMatches(std::string_view pattern, std::string_view name,
                 const CodePage& cp);

// The exact names the masks matched, in mask order, duplicates kept. The
// names stand back to back in one buffer, and an open-addressing table of
// their indices answers the keep test in constant time per name. The table
// is made at the first keep test, so a sweep that finds no candidate never
// pays for it.
struct KeepNames {
  Text bytes;                        // the names, back to back
  std::vector<std::size_t> ends;     // end of each name within `bytes`
  mutable std::vector<std::uint32_t> slots;  // 0: empty, else index + 1
  mutable bool indexed = false;

  std::size_t size() const { return ends.size(); }
  std::string_view Name(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes).substr(begin, ends[i] - begin);
  }
  std::vector<std::string_view> Names() const;
  bool Contains(std::string_view name) const;
};

// Appends a name; Index makes the table once all names are in (Contains
// does it when it has not been done).
void AddKeepName(KeepNames& keep, std::string_view name);
void IndexKeepNames(const KeepNames& keep);

// Resolves the masks in the current directory: one listing per folder named.
// Raises EInOutError when a listing fails other than for a missing folder.
KeepNames BuildKeepNames(FileSystem& fs, const std::vector<Text>& masks,
                         const CodePage& cp);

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
                       const CodePage& cp);

// A local date at 00:00:00 as a count of days from 1970-01-01.
struct Cutoff {
  std::int64_t day = 0;
};

// Today's date at 00:00:00 plus the (zero or negative) day count.
Cutoff WorkOutCutoff(const LocalDateTime& today, std::int32_t negated_days);

enum class Verdict { kLeave, kKeep, kDelete };

// The decision for one entry together with the test that settled it.
enum class Ruling { kLeftByAttributes, kLeftByAge, kKeptByName, kDelete };

// The decision for one entry: attributes, then age, then the keep list.
// Raises EConvertError for an entry that reaches the age test with an
// invalid time.
Ruling RuleOnEntry(const DirEntry& entry, const Cutoff& cutoff,
                   const KeepNames& keep);
Ruling RuleOnEntry(const DirEntry& entry, const Cutoff& cutoff,
                   const KeepTest& keep);
Verdict VerdictOf(Ruling ruling);
Verdict DecideEntry(const DirEntry& entry, const Cutoff& cutoff,
                    const KeepNames& keep);

// Told of every entry the sweep rules on, before any deletion of it.
class SweepObserver {
 public:
  virtual ~SweepObserver() = default;
  /// Once, before the first ruling: the clock reading the cutoff was worked
  /// out from, the day count it was given, and the keep list the sweep uses.
  virtual void Began(const LocalDateTime& today, std::int32_t negated_days,
                     const KeepTest& keep) {
    (void)today, (void)negated_days, (void)keep;
  }
  virtual void Ruled(const DirEntry& entry, Ruling ruling) = 0;
};

// Lists the current directory once, deletes what RuleOnEntry says, logs a
// delete line per deletion, then the count line. Returns DelCount. With
// masks on the current folder, a listing that fails other than for a
// missing folder raises EInOutError (before any deletion when it cannot
// be opened): the entries it did not deliver were never judged.
std::int32_t Sweep(FileSystem& fs, RunLog& log, const Cutoff& cutoff,
                   const KeepTest& keep, SweepObserver* observer = nullptr);

}  // namespace fsw
