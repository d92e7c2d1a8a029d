// The caps: the cut over a histogram, the histogram over the span of
// times seen, the plan from the first two listings and the deleting third.
#include "sweep/cap_sweep.h"

#include <algorithm>
#include <memory>

#include "base/calendar.h"
#include "base/messages.h"

namespace fsw {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

std::int64_t FirstPackedSecond() {
  return DaysSinceEpoch(1980, 1, 1) * kSecondsPerDay;
}

void Add(Tally& to, const Tally& what) {
  to.files += what.files;
  to.bytes += what.bytes;
}

void Remove(Tally& from, const Tally& what) {
  from.files -= what.files;
  from.bytes -= what.bytes;
}

std::uint64_t Over(std::uint64_t have, std::uint64_t cap) {
  return have > cap ? have - cap : 0;
}

std::int64_t SecondsOf(const LocalDateTime& t) {
  return DaysSinceEpoch(t.year, t.month, t.day) * kSecondsPerDay +
         t.hour * 3600 + t.minute * 60 + t.second;
}

// How one listed entry stands to the caps.
enum class Place {
  kNone,      // nothing the age rule could ever take: not counted
  kByAge,     // the age rule takes it today
  kEligible,  // the caps may take it
  kYoung,     // counted, but younger than the minimum age
};

struct Judged {
  Ruling ruling;
  Place place = Place::kNone;
  std::int64_t seconds = 0;
};

// The age rule's ruling, then where the entry stands. Deletable is what
// the age rule could take on another day: plain, unprotected by a mask, a
// real time; what it takes today is its own.
Judged Judge(const DirEntry& entry, const Cutoff& cutoff, const KeepTest& keep,
             const CapPlan& plan, const MessageTexts& texts) {
  Judged j{RuleOnListed(entry, cutoff, keep, texts)};
  if (j.ruling == Ruling::kDelete) {
    j.place = Place::kByAge;
  } else if (j.ruling == Ruling::kLeftByAge && !entry.PastPackedRange &&
             !keep.Protects(entry.Name)) {
    j.place = Place::kEligible;
  } else {
    return j;
  }
  j.seconds = SecondsOfPacked(entry.PackedTime);
  if (j.place == Place::kEligible && plan.floored && j.seconds > plan.floor)
    j.place = Place::kYoung;
  return j;
}

bool KeptNewest(const CapPlan& plan, const Text& name) {
  return std::binary_search(plan.kept_newest.begin(), plan.kept_newest.end(),
                            name);
}

// One of the newest: its time, then its name, decide its place.
struct Newest {
  std::int64_t seconds;
  Text name;
  Tally size;
  Place place;
};

// The order of taking: older first, ties by name.
bool Before(const Newest& a, const Newest& b) {
  return a.seconds != b.seconds ? a.seconds < b.seconds : a.name < b.name;
}

// Lists the current folder, handing each entry to `each`; false when the
// listing broke off (with masks on the folder that raises instead).
template <typename Each>
bool ListFolder(FileSystem& fs, const KeepTest& keep, const MessageTexts& texts,
                Each each) {
  HostStatus listed;
  {
    std::unique_ptr<DirListing> listing;
    listed = fs.OpenListing("", true, &listing);
    if (listed.Done()) {
      const DirEntry* entry;
      while ((entry = listing->Next(&listed)) != nullptr) each(*entry);
    }
  }
  EndOfListing(listed, keep, texts);
  return !listed.Failed();
}

// What the caps have to take once the age rule has taken its files.
Need NeedOf(const Caps& caps, const CapPlan& plan, const FolderRoom& room) {
  Tally left = plan.deletable;
  Remove(left, plan.by_age);
  Need need;
  if (caps.max_bytes) need.bytes = Over(left.bytes, *caps.max_bytes);
  if (caps.max_files) need.files = Over(left.files, *caps.max_files);
  if (caps.keep_free_bytes)
    need.bytes = std::max(
        need.bytes,
        Over(*caps.keep_free_bytes, room.free_bytes + plan.by_age.bytes));
  if (caps.keep_free_files && room.files_counted)
    need.files = std::max(
        need.files,
        Over(*caps.keep_free_files, room.free_files + plan.by_age.files));
  return need;
}

}  // namespace

Cut FindCut(const std::vector<Tally>& buckets, const Need& need) {
  Cut cut;
  if (need.None()) {
    cut.reached = true;
    return cut;
  }
  for (; cut.at < buckets.size(); ++cut.at) {
    Tally through = cut.before;
    Add(through, buckets[cut.at]);
    if (need.MetBy(through)) {
      cut.reached = true;
      return cut;
    }
    cut.before = through;
  }
  return cut;
}

std::size_t DayBuckets() {
  return static_cast<std::size_t>(DaysSinceEpoch(2108, 1, 1) -
                                  DaysSinceEpoch(1980, 1, 1)) +
         1;
}

TimeStep StepOf(std::int64_t local_seconds) {
  const std::int64_t since =
      std::max<std::int64_t>(local_seconds - FirstPackedSecond(), 0);
  const std::int64_t shifted = since + kSecondsPerDay - 1;
  return {static_cast<std::size_t>(shifted / kSecondsPerDay),
          static_cast<std::size_t>(shifted % kSecondsPerDay / 2)};
}

std::int64_t SecondsOfPacked(std::uint32_t packed) {
  // Valid already, so the unpacking raises nothing and its texts are none
  // a run shows.
  return SecondsOf(UnpackTime(packed, kUtf8Messages));
}

std::uint64_t StepIndex(const TimeStep& at) {
  return static_cast<std::uint64_t>(at.day) * kStepsPerDay + at.step;
}

StepHistogram::StepHistogram(std::size_t buckets) : buckets_(buckets) {}

void StepHistogram::Add(std::uint64_t step, const Tally& size) {
  if (empty_) {
    lo_ = hi_ = step;
    empty_ = false;
    Place();
  } else if (step < lo_ || step > hi_) {
    lo_ = std::min(lo_, step);
    hi_ = std::max(hi_, step);
    const std::uint64_t at = step >> shift_;
    if (at < origin_ || at - origin_ >= buckets_.size()) Place();
  }
  ::fsw::Add(buckets_[(step >> shift_) - origin_], size);
}

void StepHistogram::Place() {
  const std::uint64_t n = buckets_.size();
  int shift = shift_;
  while ((hi_ >> shift) - (lo_ >> shift) >= n) ++shift;
  const std::uint64_t lo = lo_ >> shift;
  const std::uint64_t room = n - ((hi_ >> shift) - lo + 1);
  const std::uint64_t origin = lo - std::min(lo, room / 2);
  std::vector<Tally> placed(n);
  for (std::size_t b = 0; b < n; ++b) {
    if (buckets_[b].files == 0) continue;
    ::fsw::Add(placed[(FirstStep(b) >> shift) - origin], buckets_[b]);
  }
  buckets_ = std::move(placed);
  origin_ = origin;
  shift_ = shift;
}

CapPlan PlanCaps(FileSystem& fs, const Cutoff& cutoff, const KeepTest& keep,
                 const Caps& caps, const FolderRoom& room,
                 const LocalDateTime& now, const HostProfile& profile) {
  const MessageTexts& texts = profile.messages;
  CapPlan plan;
  plan.floored = caps.min_age > 0;
  plan.floor = SecondsOf(now) - caps.min_age;
  plan.files_unknown = caps.keep_free_files && !room.files_counted;

  // The kept newest as a heap whose top is the oldest of them, so a newer
  // file replaces it: never more than keep_newest held.
  std::vector<Newest> newest;
  const auto newer_first = [](const Newest& a, const Newest& b) {
    return Before(b, a);
  };
  StepHistogram steps(kHistogramBuckets);
  const bool listed = ListFolder(fs, keep, texts, [&](const DirEntry& entry) {
    const Judged j = Judge(entry, cutoff, keep, plan, texts);
    if (j.place == Place::kNone) return;
    const Tally size{1, entry.Size};
    Add(plan.deletable, size);
    if (j.place == Place::kByAge) Add(plan.by_age, size);
    if (caps.keep_newest == 0) {
      if (j.place == Place::kEligible)
        steps.Add(StepIndex(StepOf(j.seconds)), size);
      return;
    }
    // The newest are counted in the histogram only once they are no longer
    // among the newest, so it never has to take them out again.
    Newest n{j.seconds, entry.Name, size, j.place};
    if (newest.size() < caps.keep_newest) {
      newest.push_back(std::move(n));
      std::push_heap(newest.begin(), newest.end(), newer_first);
      return;
    }
    if (Before(newest.front(), n)) {
      std::pop_heap(newest.begin(), newest.end(), newer_first);
      std::swap(newest.back(), n);
      std::push_heap(newest.begin(), newest.end(), newer_first);
    }
    if (n.place == Place::kEligible)
      steps.Add(StepIndex(StepOf(n.seconds)), n.size);
  });
  if (!listed) {
    plan.listing_failed = true;
    return plan;
  }
  for (Newest& n : newest) {
    if (n.place == Place::kByAge) Remove(plan.by_age, n.size);
    plan.kept_newest.push_back(std::move(n.name));
  }
  newest = std::vector<Newest>();
  std::sort(plan.kept_newest.begin(), plan.kept_newest.end());
  for (const Tally& bucket : steps.Buckets()) Add(plan.eligible, bucket);

  plan.need = NeedOf(caps, plan, room);
  if (plan.need.None()) return plan;
  const Cut cut = FindCut(steps.Buckets(), plan.need);
  if (!cut.reached) {
    plan.reached = false;
    plan.planned = plan.eligible;
    plan.cut_from = plan.cut_to = ~std::uint64_t{0};
    return plan;
  }

  const Need rest = plan.need.After(cut.before);
  const Tally& at = steps.Buckets()[cut.at];
  plan.planned = cut.before;
  plan.cut_from = steps.FirstStep(cut.at);
  plan.cut_to = plan.cut_from + steps.Width();
  if (at.files <= kHeldUnrefined || steps.Width() == 1) {
    // Few enough to hold, or one step: the deleting listing takes the
    // cut's bucket itself in order, and no listing refines it.
    plan.at_step = rest;
    plan.cut_files = at.files;
    Add(plan.planned, at);
    return plan;
  }

  // The cut's bucket over a histogram of its own; the files may have
  // changed since.
  steps = StepHistogram(kHistogramBuckets);
  const bool refined = ListFolder(fs, keep, texts, [&](const DirEntry& entry) {
    const Judged j = Judge(entry, cutoff, keep, plan, texts);
    if (j.place != Place::kEligible || KeptNewest(plan, entry.Name)) return;
    const std::uint64_t step = StepIndex(StepOf(j.seconds));
    if (step >= plan.cut_from && step < plan.cut_to)
      steps.Add(step, Tally{1, entry.Size});
  });
  if (!refined) {
    plan.listing_failed = true;
    return plan;
  }
  const Cut inner = FindCut(steps.Buckets(), rest);
  if (!inner.reached) {
    // Fewer there now than the first listing counted: the whole bucket goes.
    plan.cut_from = plan.cut_to;
    for (const Tally& bucket : steps.Buckets()) Add(plan.planned, bucket);
    return plan;
  }
  plan.cut_from = steps.FirstStep(inner.at);
  plan.cut_to = plan.cut_from + steps.Width();
  plan.at_step = rest.After(inner.before);
  plan.cut_files = steps.Buckets()[inner.at].files;
  Add(plan.planned, inner.before);
  Add(plan.planned, steps.Buckets()[inner.at]);
  return plan;
}

void CappedSweep(FileSystem& fs, RunLog& log, const Cutoff& cutoff,
                 const KeepTest& keep, const Caps& caps, const FolderRoom& room,
                 const LocalDateTime& now, const HostProfile& profile,
                 SweepObserver* observer, FailedDeletions* failed,
                 SweepTotals* totals) {
  const MessageTexts& texts = profile.messages;
  const ShownTextRule shown = profile.shown;
  const CapPlan plan = PlanCaps(fs, cutoff, keep, caps, room, now, profile);
  // A plan from a listing that broke off may cut anywhere: the age rule
  // alone then runs, and the caps count as not met.
  const bool capping = !plan.listing_failed && !plan.need.None();
  // Nor are the newest known then: the age rule, which must spare them,
  // deletes nothing.
  const bool aging = !plan.listing_failed || caps.keep_newest == 0;
  const auto observe = [&](const DirEntry& entry, Ruling ruling) {
    if (observer != nullptr) observer->Ruled(entry, ruling);
  };
  std::uint32_t count = 0;  // unsigned: wraps instead of overflowing
  Tally by_age, by_cap;
  const auto take = [&](const DirEntry& entry, Tally& by) {
    if (!DeleteListed(fs, log, entry, shown, observer, failed)) return false;
    ++count;
    Add(by, Tally{1, entry.Size});
    return true;
  };
  // The cut's own bucket in the order of taking: a heap whose top is the
  // last of them held, so an earlier one replaces it.
  struct Held {
    std::int64_t seconds;
    DirEntry entry;
  };
  std::vector<Held> held;
  // Room for the bucket as counted, so a full one is not held twice over
  // while the vector grows.
  if (capping && !plan.at_step.None())
    held.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(plan.cut_files, kStepNamesHeld)));
  const auto by_name = [](const Held& a, const Held& b) {
    return a.seconds != b.seconds ? a.seconds < b.seconds
                                  : a.entry.Name < b.entry.Name;
  };
  ListFolder(fs, keep, texts, [&](const DirEntry& entry) {
    const Judged j = Judge(entry, cutoff, keep, plan, texts);
    if (j.place == Place::kNone) return observe(entry, j.ruling);
    if (KeptNewest(plan, entry.Name))
      return observe(entry, Ruling::kKeptNewest);
    if (j.place == Place::kByAge && !aging)
      return observe(entry, Ruling::kKeptNewest);
    if (j.place == Place::kByAge) {
      observe(entry, Ruling::kDelete);
      take(entry, by_age);
      return;
    }
    if (capping && j.place == Place::kEligible) {
      const std::uint64_t step = StepIndex(StepOf(j.seconds));
      if (step < plan.cut_from) {
        observe(entry, Ruling::kDeleteByCap);
        take(entry, by_cap);
        return;
      }
      if (step < plan.cut_to && !plan.at_step.None()) {
        Held h{j.seconds, entry};
        if (held.size() < kStepNamesHeld) {
          held.push_back(std::move(h));
          std::push_heap(held.begin(), held.end(), by_name);
          return;
        }
        if (by_name(h, held.front())) {
          std::pop_heap(held.begin(), held.end(), by_name);
          observe(held.back().entry, Ruling::kLeftByAge);
          held.back() = std::move(h);
          std::push_heap(held.begin(), held.end(), by_name);
          return;
        }
      }
    }
    observe(entry, j.ruling);
  });
  std::sort_heap(held.begin(), held.end(), by_name);
  Tally from_step;
  for (const Held& h : held) {
    const DirEntry& entry = h.entry;
    if (plan.at_step.MetBy(from_step)) {
      observe(entry, Ruling::kLeftByAge);
      continue;
    }
    observe(entry, Ruling::kDeleteByCap);
    if (take(entry, by_cap)) Add(from_step, Tally{1, entry.Size});
  }
  WriteLogLine(log, CountLine(static_cast<std::int32_t>(count)));
  if (totals != nullptr) {
    totals->by_age = by_age;
    totals->by_cap = by_cap;
    totals->cap_need = Tally{plan.need.files, plan.need.bytes};
    totals->caps_met =
        !plan.listing_failed && !plan.files_unknown && plan.need.MetBy(by_cap);
  }
}

}  // namespace fsw
