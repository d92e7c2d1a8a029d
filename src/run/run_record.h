// The run record: what a monitor needs to know of the last run of a job,
// as the node exporter's textfile collector (and windows_exporter's)
// reads it, one file per job.
#pragma once

#include <cstdint>
#include <vector>

#include "base/types.h"

namespace fsw {

// The figures of one run. A new figure is a field here and a row in
// RecordFigures.
struct RunRecord {
  Text job;
  std::int64_t ended_ms = 0;  // milliseconds since 1970-01-01 UTC
  std::int64_t duration_ms = 0;
  int exit_status = 0;
  std::uint64_t deleted_files = 0;
  std::uint64_t deleted_bytes = 0;
  std::uint64_t capped_files = 0;  // of the deleted, those a cap took
  std::uint64_t capped_bytes = 0;
  std::uint64_t failed_deletions = 0;
  std::uint64_t notices = 0;
};

// One gauge of the record: its name after "foldersweep_last_", its help
// text and its value as written.
struct RecordFigure {
  const char* name;
  const char* help;
  Text value;
};

/// The record's gauges in the order the file lists them.
std::vector<RecordFigure> RecordFigures(const RunRecord& record);

/// The file's text: per gauge a HELP and a TYPE line, then the value
/// labelled foldersweep_job="<job>", the job's name escaped as the format
/// wants (backslash, quote, line feed) and any byte that is no UTF-8 of a
/// printable character shown as '?'.
Text RunRecordText(const RunRecord& record);

/// The file's name for the job: "foldersweep_<job>.prom", each character
/// of the job's name other than a letter, a digit, '-', '_' or '.' as '_'
/// (a job named after a path in another folder gets a name of this one).
Text RunRecordFileName(const Text& job);

}  // namespace fsw
