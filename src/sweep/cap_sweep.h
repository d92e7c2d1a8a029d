// The caps: a size, a count and a free-space floor the folder is kept
// under, oldest files first, and the newest files kept whatever their age.
// Memory stays flat in the folder's size: one listing sums the deletable
// files into a histogram of a fixed number of buckets over the span of
// times it meets, a cut is read off it, and the next one deletes before the
// cut and holds the cut's own bucket to take it in order after it; only a
// bucket of more files than that is first refined by a listing of its own
// into a histogram over that bucket alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/host_profile.h"
#include "base/types.h"
#include "host/host.h"
#include "log/run_log.h"
#include "sweep/age_sweep.h"
#include "sweep/keep_names.h"

namespace fsw {

// What the caps have to take: at least so many files and so many bytes.
struct Need {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  bool None() const { return files == 0 && bytes == 0; }
  bool MetBy(const Tally& taken) const {
    return taken.files >= files && taken.bytes >= bytes;
  }
  // What is still to take once `taken` has gone.
  Need After(const Tally& taken) const {
    return {taken.files >= files ? 0 : files - taken.files,
            taken.bytes >= bytes ? 0 : bytes - taken.bytes};
  }
};

// Where the oldest-first taking of a histogram stops: every bucket before
// `at` goes whole (`before` is their sum) and from bucket `at` only what
// `need` still lacks after them. `reached` false when even every bucket
// together falls short; `at` is then the bucket count.
struct Cut {
  std::size_t at = 0;
  Tally before;
  bool reached = false;
};

/// The cut of `buckets`, oldest first: the first bucket by whose end the
/// need is met. No need cuts at 0 with nothing before it.
Cut FindCut(const std::vector<Tally>& buckets, const Need& need);

// The cap keys as one run applies them.
struct Caps {
  std::optional<std::uint64_t> max_bytes;
  std::optional<std::uint64_t> max_files;
  std::optional<std::uint64_t> keep_free_bytes;
  std::optional<std::uint64_t> keep_free_files;
  std::int64_t min_age = 0;  // seconds; 0: no floor of age
  std::uint64_t keep_newest = 0;
  bool Limits() const {
    return max_bytes || max_files || keep_free_bytes || keep_free_files;
  }
  bool Any() const { return Limits() || keep_newest > 0; }
};

// The two-second step of a local time in seconds since 1970-01-01 of the
// local calendar: the day it belongs to (a midnight ends the day before,
// as the age rule's cutoff does) and the step within that day.
struct TimeStep {
  std::size_t day = 0;   // 0 for 1980-01-01 00:00:00 and before
  std::size_t step = 0;  // 0 .. kStepsPerDay - 1
};
inline constexpr std::size_t kStepsPerDay = 43200;
TimeStep StepOf(std::int64_t local_seconds);
// Days a packed time can fall on, from 1980 to 2107, plus the first.
std::size_t DayBuckets();
// The two-second steps in order over all days: day * kStepsPerDay + step.
std::uint64_t StepIndex(const TimeStep& at);

// Sizes summed over steps in a fixed number of buckets, each 2^shift steps
// wide and aligned to its width. A step beyond them moves the buckets or
// doubles their width, merging neighbours, so they cover the span of steps
// added so far however wide it is, in memory that does not grow with it.
class StepHistogram {
 public:
  explicit StepHistogram(std::size_t buckets);
  /// Counts `size` in the bucket of `step`, first widening or moving the
  /// buckets if it falls outside them.
  void Add(std::uint64_t step, const Tally& size);
  /// The buckets, oldest first; empty ones at either end included.
  const std::vector<Tally>& Buckets() const { return buckets_; }
  /// The first step of bucket `b`, and the steps each bucket spans.
  std::uint64_t FirstStep(std::size_t b) const {
    return (origin_ + b) << shift_;
  }
  std::uint64_t Width() const { return std::uint64_t{1} << shift_; }

 private:
  // Rebuilds the buckets at the narrowest width that holds every step seen,
  // their span centred so a run of steps on either side moves them rarely.
  void Place();
  std::vector<Tally> buckets_;
  std::uint64_t origin_ = 0;  // the first bucket's step, in bucket widths
  int shift_ = 0;
  bool empty_ = true;
  std::uint64_t lo_ = 0, hi_ = 0;  // the first and last step seen
};
inline constexpr std::size_t kHistogramBuckets = 4096;

// A packed time in seconds since 1970-01-01 of the local calendar (a valid
// one: the ruling has unpacked it first).
std::int64_t SecondsOfPacked(std::uint32_t packed);

// What the first listings found and where the caps cut; --check shows
// it, the third listing deletes by it.
struct CapPlan {
  Tally deletable;  // what the caps count: every file the age rule could take
  Tally by_age;     // of those, what the age rule takes today
  Tally eligible;   // what the caps may take: old enough, not kept newest
  Need need;        // what they have to take after the age rule
  Tally planned;    // about what they take: to the cut, ties at most
  bool reached = true;          // the need can be met
  bool files_unknown = false;   // KeepFreeFiles set, the host keeps no count
  bool listing_failed = false;  // a listing broke off: the caps are left out
  // The kept newest, sorted by name; the steps [cut_from, cut_to) of the
  // cut's bucket, every step before it going whole, and what is still to
  // take within it (by time, then name).
  std::vector<Text> kept_newest;
  std::uint64_t cut_from = 0;
  std::uint64_t cut_to = 0;
  std::uint64_t cut_files = 0;  // files the listings found in it
  Need at_step;
  std::int64_t floor = 0;  // files after this local second are too young
  bool floored = false;
};

/// The first listing (two for a crowded cut's bucket) of the current folder:
/// the deletable files
/// counted (the age rule's ruling by `cutoff` and `keep`, a bad time
/// raising as it does there), the newest `caps.keep_newest` kept, and the
/// cut the caps need against `room` at `now`.
CapPlan PlanCaps(FileSystem& fs, const Cutoff& cutoff, const KeepTest& keep,
                 const Caps& caps, const FolderRoom& room,
                 const LocalDateTime& now, const HostProfile& profile);

// A cut's bucket of at most so many files is held as it stands; one of
// more is refined first, by a listing of its own.
inline constexpr std::size_t kHeldUnrefined = 4096;
// Files held from the cut's bucket at most, so a folder whose files all
// share one time still sweeps in bounded memory; the caps then take at most
// these from one two-second step.
inline constexpr std::size_t kStepNamesHeld = 65536;

/// The sweep with caps: PlanCaps, then one listing that deletes what the
/// age rule deletes (not the kept newest) and every eligible file before
/// the cut, each re-ruled as it is listed now, then, after it, the cut's
/// own bucket, older first and ties by name, until the need is met. A delete
/// line per deletion and the count line, as Sweep writes them; `totals` says
/// what went and whether the caps were met.
void CappedSweep(FileSystem& fs, RunLog& log, const Cutoff& cutoff,
                 const KeepTest& keep, const Caps& caps, const FolderRoom& room,
                 const LocalDateTime& now, const HostProfile& profile,
                 SweepObserver* observer, FailedDeletions* failed,
                 SweepTotals* totals);

}  // namespace fsw
