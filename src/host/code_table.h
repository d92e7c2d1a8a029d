// The log's code table as every host maps its errors onto it: the codes
// that carry a meaning of their own, and where a host's error whose number
// happens to equal one of them, with another meaning, moves to.
#pragma once

namespace fsw {

// The codes whose message names a cause (2, 3, 4, 5, 100, 101, 106), the
// one the log reports for a log that is not open (103), and a held file
// (32).
inline constexpr int kMeaningfulCodes[] = {2, 3, 4, 5, 32, 100, 101, 103, 106};

inline constexpr int kMovedBase = 10000;

// The code of a host error that maps onto no code of the table: its own
// number, unless that is a code of its own meaning, or 0 (success to the
// log), which it moves off, so that no message ever names a cause that did
// not happen.
constexpr int UnmappedCode(int error_number) {
  if (error_number == 0) return kMovedBase;
  for (int c : kMeaningfulCodes)
    if (c == error_number) return kMovedBase + error_number;
  return error_number;
}

}  // namespace fsw
