// The age sweep: the cutoff, the packed time, the decision per entry and
// the pass over the current directory.
#include <cstdint>
#include <memory>

#include "base/failure.h"
#include "base/messages.h"
#include "base/packed_time.h"
#include "sweep/sweep.h"

namespace fsw {

namespace {

bool IsLeapYear(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(std::int64_t year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

Cutoff WorkOutCutoff(const LocalDateTime& today, std::int32_t negated_days) {
  return Cutoff{DaysSinceEpoch(today.year, today.month, today.day) + negated_days};
}

std::uint32_t PackTime(const LocalDateTime& t) {
  return PackDosFields(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

LocalDateTime UnpackTime(std::uint32_t packed) {
  LocalDateTime t;
  t.year = static_cast<int>(packed >> 25) + 1980;
  t.month = static_cast<int>((packed >> 21) & 0x0F);
  t.day = static_cast<int>((packed >> 16) & 0x1F);
  t.hour = static_cast<int>((packed >> 11) & 0x1F);
  t.minute = static_cast<int>((packed >> 5) & 0x3F);
  t.second = static_cast<int>(packed & 0x1F) * 2;
  if (t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > DaysInMonth(t.year, t.month))
    RaiseFailure(FailureKind::kConvertError, Messages().bad_date);
  if (t.hour >= 24 || t.minute >= 60 || t.second >= 60)
    RaiseFailure(FailureKind::kConvertError, Messages().bad_time);
  return t;
}

namespace {

// The attribute and age tests; kDelete for a candidate of the keep test.
Ruling RuleOnAttributesAndAge(const DirEntry& entry, const Cutoff& cutoff) {
  if (entry.Attributes & 0x1F) return Ruling::kLeftByAttributes;
  if (entry.PastPackedRange) return Ruling::kLeftByAge;
  const LocalDateTime t = UnpackTime(entry.PackedTime);
  const std::int64_t day = DaysSinceEpoch(t.year, t.month, t.day);
  const bool at_midnight = t.hour == 0 && t.minute == 0 && t.second == 0;
  if (day > cutoff.day || (day == cutoff.day && !at_midnight))
    return Ruling::kLeftByAge;
  return Ruling::kDelete;
}

}  // namespace

Ruling RuleOnEntry(const DirEntry& entry, const Cutoff& cutoff,
                   const KeepNames& keep) {
  const Ruling ruling = RuleOnAttributesAndAge(entry, cutoff);
  if (ruling != Ruling::kDelete) return ruling;
  return keep.Contains(entry.Name) ? Ruling::kKeptByName : Ruling::kDelete;
}

Ruling RuleOnEntry(const DirEntry& entry, const Cutoff& cutoff,
                   const KeepTest& keep) {
  const Ruling ruling = RuleOnAttributesAndAge(entry, cutoff);
  if (ruling != Ruling::kDelete) return ruling;
  return keep.Protects(entry.Name) ? Ruling::kKeptByName : Ruling::kDelete;
}

Verdict VerdictOf(Ruling ruling) {
  switch (ruling) {
    case Ruling::kDelete: return Verdict::kDelete;
    case Ruling::kKeptByName: return Verdict::kKeep;
    case Ruling::kLeftByAttributes:
    case Ruling::kLeftByAge: break;
  }
  return Verdict::kLeave;
}

Verdict DecideEntry(const DirEntry& entry, const Cutoff& cutoff,
                    const KeepNames& keep) {
  return VerdictOf(RuleOnEntry(entry, cutoff, keep));
}

namespace {

// The pass itself, made twice: the job's own, which knows of no observer,
// and the observed one, so that the job pays nothing for the preview. Each
// entry meets the attribute, age and keep tests, then, when none of them
// leaves it, its deletion and its line, before the next one is read.
template <bool kObserved>
std::uint32_t SweepEntries(FileSystem& fs, RunLog& log, const Cutoff& cutoff,
                           const KeepTest& keep, SweepObserver* observer) {
  std::uint32_t count = 0;  // unsigned: wraps instead of overflowing
  int result;
  {
    std::unique_ptr<DirListing> listing;
    result = fs.OpenListing("", true, &listing);
    if (result == kListed) {
      const DirEntry* entry;
      while ((entry = listing->Next(&result)) != nullptr) {
        const Ruling ruling = RuleOnEntry(*entry, cutoff, keep);
        if constexpr (kObserved) observer->Ruled(*entry, ruling);
        if (ruling != Ruling::kDelete) continue;
        if (!fs.DeleteFile(entry->Name)) continue;  // silently skipped, not counted
        ++count;
        WriteLogLine(log, DeleteLine(entry->Name));
      }
    }
  }  // the listing ends before anything else is reported
  // Without masks here a failed listing only deletes less. With them, the
  // entries it never delivered were never judged by the masks: the run
  // stops, as when a listing for the masks fails.
  if (!keep.here.empty() && result != kListed && result != kNoSuchFolder)
    RaiseFailure(FailureKind::kInOutError, InOutMessage(result));
  return count;
}

}  // namespace

std::int32_t Sweep(FileSystem& fs, RunLog& log, const Cutoff& cutoff,
                   const KeepTest& keep, SweepObserver* observer) {
  const std::uint32_t count =
      observer != nullptr
          ? SweepEntries<true>(fs, log, cutoff, keep, observer)
          : SweepEntries<false>(fs, log, cutoff, keep, nullptr);
  const auto del_count = static_cast<std::int32_t>(count);
  WriteLogLine(log, CountLine(del_count));
  return del_count;
}

}  // namespace fsw
