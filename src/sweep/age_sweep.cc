// The age sweep: the cutoff, the decision per entry and
// the pass over the current directory.
#include "sweep/age_sweep.h"

#include <cstdint>
#include <memory>
#include <string>

#include "base/calendar.h"
#include "base/failure.h"
#include "base/messages.h"

namespace fsw {

Cutoff WorkOutCutoff(const LocalDateTime& today, std::int32_t negated_days) {
  return Cutoff{DaysSinceEpoch(today.year, today.month, today.day) +
                negated_days};
}

namespace {

// The attribute and age tests; kDelete for a candidate of the keep test.
Ruling RuleOnAttributesAndAge(const DirEntry& entry, const Cutoff& cutoff,
                              const MessageTexts& texts) {
  if (entry.Attributes & kNeverAgedAttributes) return Ruling::kLeftByAttributes;
  if (entry.PastPackedRange) return Ruling::kLeftByAge;
  const LocalDateTime t = UnpackTime(entry.PackedTime, texts);
  const std::int64_t day = DaysSinceEpoch(t.year, t.month, t.day);
  const bool at_midnight = t.hour == 0 && t.minute == 0 && t.second == 0;
  if (day > cutoff.day || (day == cutoff.day && !at_midnight))
    return Ruling::kLeftByAge;
  return Ruling::kDelete;
}

}  // namespace

Ruling RuleOnEntry(const DirEntry& entry, const Cutoff& cutoff,
                   const KeepTest& keep, const MessageTexts& texts) {
  const Ruling ruling = RuleOnAttributesAndAge(entry, cutoff, texts);
  if (ruling != Ruling::kDelete) return ruling;
  return keep.Protects(entry.Name) ? Ruling::kKeptByName : Ruling::kDelete;
}

Ruling RuleOnListed(const DirEntry& entry, const Cutoff& cutoff,
                    const KeepTest& keep, const MessageTexts& texts) {
  try {
    return RuleOnEntry(entry, cutoff, keep, texts);
  } catch (JobFailure& f) {
    // Only the entry knows whose time it was.
    if (f.detail.empty())
      f.detail = "the last-write time of " + entry.Name + " is no date";
    throw;
  }
}

bool DeleteListed(FileSystem& fs, RunLog& log, const DirEntry& entry,
                  ShownTextRule shown, SweepObserver* observer,
                  FailedDeletions* failed) {
  const HostStatus deleted = fs.RemoveFile(entry.Name);
  if (!deleted.Done()) {
    // Skipped and not counted, as the log has it; a failure is told
    // beside it.
    if (observer != nullptr) observer->Refused(entry);
    if (failed != nullptr && deleted.Failed()) {
      if (failed->shown.size() < FailedDeletions::kShown)
        failed->shown.push_back({entry.Name, deleted.why});
      ++failed->count;
    }
    return false;
  }
  WriteLogLine(log, DeleteLine(entry.Name, shown));
  return true;
}

void EndOfListing(const HostStatus& listed, const KeepTest& keep,
                  const MessageTexts& texts) {
  // Without masks here a failed listing only deletes less. With them, the
  // entries it never delivered were never judged by the masks: the run
  // stops, as when a listing for the masks fails.
  if (!keep.here.empty() && listed.Failed())
    RaiseFailure(FailureKind::kInOutError, InOutMessage(listed.code, texts),
                 "the listing of the folder broke off (error " +
                     std::to_string(listed.code) +
                     "): with masks on it, the rest was not judged");
}

namespace {

// The pass itself, made twice: the job's own, which knows of no observer,
// and the observed one, so that the job pays nothing for the preview. Each
// entry meets the attribute, age and keep tests, then, when none of them
// leaves it, its deletion and its line, before the next one is read.
template <bool kObserved>
std::uint32_t SweepEntries(FileSystem& fs, RunLog& log, const Cutoff& cutoff,
                           const KeepTest& keep, const HostProfile& profile,
                           SweepObserver* observer, FailedDeletions* failed,
                           Tally* deleted) {
  const ShownTextRule shown = profile.shown;
  const MessageTexts& texts = profile.messages;
  std::uint32_t count = 0;  // unsigned: wraps instead of overflowing
  HostStatus listed;
  {
    std::unique_ptr<DirListing> listing;
    listed = fs.OpenListing("", true, &listing);
    if (listed.Done()) {
      const DirEntry* entry;
      while ((entry = listing->Next(&listed)) != nullptr) {
        const Ruling ruling = RuleOnListed(*entry, cutoff, keep, texts);
        if constexpr (kObserved) observer->Ruled(*entry, ruling);
        if (ruling != Ruling::kDelete) continue;
        if (!DeleteListed(fs, log, *entry, shown,
                          kObserved ? observer : nullptr, failed))
          continue;
        ++count;
        ++deleted->files;
        deleted->bytes += entry->Size;
      }
    }
  }  // the listing ends before anything else is reported
  EndOfListing(listed, keep, texts);
  return count;
}

}  // namespace

void Sweep(FileSystem& fs, RunLog& log, const Cutoff& cutoff,
           const KeepTest& keep, const HostProfile& profile,
           SweepObserver* observer, FailedDeletions* failed,
           SweepTotals* totals) {
  Tally deleted;
  const std::uint32_t count =
      observer != nullptr ? SweepEntries<true>(fs, log, cutoff, keep, profile,
                                               observer, failed, &deleted)
                          : SweepEntries<false>(fs, log, cutoff, keep, profile,
                                                nullptr, failed, &deleted);
  if (totals != nullptr) totals->by_age = deleted;
  WriteLogLine(log, CountLine(static_cast<std::int32_t>(count)));
}

}  // namespace fsw
