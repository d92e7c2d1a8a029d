// The age sweep: the cutoff, the packed time, the decision per entry and
// the pass over the current directory.
#include <cstdint>

#include "run/failure.h"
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

// Proleptic Gregorian day count, exact for any year that fits (the civil
// algorithm of eras of 400 years, which needs no special cases).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t* year, int* month, int* day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = yoe + era * 400 + (*month <= 2);
}

Cutoff WorkOutCutoff(const LocalDateTime& today, std::int32_t negated_days) {
  return Cutoff{DaysFromCivil(today.year, today.month, today.day) + negated_days};
}

std::uint32_t PackTime(const LocalDateTime& t) {
  return (static_cast<std::uint32_t>(t.year - 1980) << 25) |
         (static_cast<std::uint32_t>(t.month) << 21) |
         (static_cast<std::uint32_t>(t.day) << 16) |
         (static_cast<std::uint32_t>(t.hour) << 11) |
         (static_cast<std::uint32_t>(t.minute) << 5) |
         static_cast<std::uint32_t>(t.second / 2);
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
    RaiseFailure(FailureKind::kConvertError, "日付に変換できない値が渡されました");
  if (t.hour >= 24 || t.minute >= 60 || t.second >= 60)
    RaiseFailure(FailureKind::kConvertError, "時刻に変換できない値が渡されました");
  return t;
}

Verdict DecideEntry(const DirEntry& entry, const Cutoff& cutoff,
                    const KeepNames& keep) {
  if (entry.Attributes & 0x1F) return Verdict::kLeave;
  const LocalDateTime t = UnpackTime(entry.PackedTime);
  const std::int64_t day = DaysFromCivil(t.year, t.month, t.day);
  const bool at_midnight = t.hour == 0 && t.minute == 0 && t.second == 0;
  if (day > cutoff.day || (day == cutoff.day && !at_midnight))
    return Verdict::kLeave;
  if (keep.Contains(entry.Name)) return Verdict::kKeep;
  return Verdict::kDelete;
}

std::int32_t Sweep(FileSystem& fs, RunLog& log, const Cutoff& cutoff,
                   const KeepNames& keep) {
  std::uint32_t count = 0;  // unsigned: wraps instead of overflowing
  fs.ListDirectory("", true, [&](const DirEntry& entry) {
    if (DecideEntry(entry, cutoff, keep) != Verdict::kDelete) return;
    if (!fs.DeleteFile(entry.Name)) return;  // silently skipped, not counted
    ++count;
    WriteLogLine(log, DeleteLine(entry.Name));
  });
  const auto del_count = static_cast<std::int32_t>(count);
  WriteLogLine(log, CountLine(del_count));
  return del_count;
}

}  // namespace fsw
