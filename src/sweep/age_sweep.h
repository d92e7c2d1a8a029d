// The age sweep: the cutoff, the decision per entry and the pass over the
// current directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/host_profile.h"
#include "base/types.h"
#include "host/host.h"
#include "log/run_log.h"
#include "sweep/keep_names.h"

namespace fsw {

// A local date at 00:00:00 as a count of days from 1970-01-01.
struct Cutoff {
  std::int64_t day = 0;
};

// Today's date at 00:00:00 plus the (zero or negative) day count.
Cutoff WorkOutCutoff(const LocalDateTime& today, std::int32_t negated_days);

// The decision for one entry together with the test that settled it.
// A sweep with caps rules two more ways: a file the age rule could take
// (today or later) that is one of the newest kept, and one the caps take.
enum class Ruling {
  kLeftByAttributes,
  kLeftByAge,
  kKeptByName,
  kDelete,
  kKeptNewest,
  kDeleteByCap
};

// The decision for one entry: attributes, then age, then the keep list.
// Raises EConvertError (its message from `texts`) for an entry that
// reaches the age test with an invalid time.
Ruling RuleOnEntry(const DirEntry& entry, const Cutoff& cutoff,
                   const KeepTest& keep, const MessageTexts& texts);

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
  /// After a kDelete ruling whose deletion the host refused: the entry
  /// stays and is not counted.
  virtual void Refused(const DirEntry& entry) { (void)entry; }
};

// The deletions that failed, for the notices: the first kShown with the
// host's reason, and how many there were in all.
struct FailedDeletions {
  static constexpr std::size_t kShown = 20;
  struct Failed {
    Text name;
    Text why;
  };
  std::vector<Failed> shown;
  std::uint64_t count = 0;
};

// Files and their bytes, as the sweep counts what it deletes.
struct Tally {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// What one sweep deleted, by the rule that took each file, and what the
// caps set out to take; kept for the run's own record.
struct SweepTotals {
  Tally by_age;
  Tally by_cap;
  Tally cap_need;  // what the caps had to take after the age rule
  bool caps_met = true;
};

// RuleOnEntry of a listed entry; a failure it raises names the entry.
Ruling RuleOnListed(const DirEntry& entry, const Cutoff& cutoff,
                    const KeepTest& keep, const MessageTexts& texts);

// The checked deletion of the listed `entry` and, when it went, its delete
// line; false when it stayed (told to the observer, a failure noted in
// `failed` when given).
bool DeleteListed(FileSystem& fs, RunLog& log, const DirEntry& entry,
                  ShownTextRule shown, SweepObserver* observer,
                  FailedDeletions* failed);

// After a listing of the current folder: with masks on it, one that broke
// off raises EInOutError, as its entries that never came were never judged.
void EndOfListing(const HostStatus& listed, const KeepTest& keep,
                  const MessageTexts& texts);

// Lists the current directory once, deletes what RuleOnEntry says, logs a
// delete line per deletion (its name shown by the profile's rule), then the
// count line; a deletion that fails is noted in `failed` when given (not
// when the host kept the file on purpose, its own open log), and the files
// and bytes it deleted go to `totals` when given. With masks on the
// current folder, a listing that fails other than for a missing folder
// raises EInOutError (before any deletion when it cannot be opened): the
// entries it did not deliver were never judged. Failures take their
// messages from the profile.
void Sweep(FileSystem& fs, RunLog& log, const Cutoff& cutoff,
           const KeepTest& keep, const HostProfile& profile,
           SweepObserver* observer = nullptr, FailedDeletions* failed = nullptr,
           SweepTotals* totals = nullptr);

}  // namespace fsw
