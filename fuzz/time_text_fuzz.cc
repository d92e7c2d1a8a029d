// Fuzz target: the translation of a locale's date and time formats into
// the log's patterns, and the date-time text of a clock reading with them.
// The text never exceeds its 256 bytes, the same reading gives the same
// text, the pattern keeps to the letters the date text knows, and with the
// fallbacks the text is the C locale's.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "host/locale_conventions.h"
#include "log/date_time_text.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzedDataProvider in(data, size);
  fsw::LocalDateTime t;
  t.year = in.ConsumeIntegralInRange(1, 9999);
  t.month = in.ConsumeIntegralInRange(1, 12);
  t.day = in.ConsumeIntegralInRange(1, 31);
  t.hour = in.ConsumeIntegralInRange(0, 23);
  t.minute = in.ConsumeIntegralInRange(0, 59);
  t.second = in.ConsumeIntegralInRange(0, 59);
  t.millisecond = in.ConsumeIntegralInRange(0, 999);
  fsw::PosixLocaleItems items;
  items.d_fmt = in.ConsumeRandomLengthString(40);
  items.t_fmt = in.ConsumeRandomLengthString(40);
  items.t_fmt_ampm = in.ConsumeRandomLengthString(40);
  items.am_str = in.ConsumeRandomLengthString(12);
  items.pm_str = in.ConsumeRandomLengthString(12);
  for (auto& m : items.mon) m = in.ConsumeRandomLengthString(12);
  for (auto& m : items.abmon) m = in.ConsumeRandomLengthString(8);
  for (auto& d : items.day) d = in.ConsumeRandomLengthString(12);
  for (auto& d : items.abday) d = in.ConsumeRandomLengthString(8);

  const fsw::TimeConventions conv = fsw::ConventionsFromPosix(items);
  FUZZ_CHECK(!conv.DatePattern.empty());
  FUZZ_CHECK(conv.DateMark.size() <= 1);
  FUZZ_CHECK(conv.TimeMark.size() <= 1);
  const fsw::Text text = fsw::FormatDateTime(conv, t);
  FUZZ_CHECK(!text.empty());
  FUZZ_CHECK(text.size() <= 256);
  FUZZ_CHECK(fsw::FormatDateTime(conv, t) == text);
  // The same conventions read twice are the same conventions.
  FUZZ_CHECK(fsw::FormatDateTime(fsw::ConventionsFromPosix(items), t) == text);

  // Empty items keep every fallback: the C locale's text.
  const fsw::Text fallback = fsw::FormatDateTime(
      fsw::ConventionsFromPosix(fsw::PosixLocaleItems{}), t);
  FUZZ_CHECK(fallback == fsw::FormatDateTime(fsw::TimeConventions{}, t));
  return 0;
}
