// The fixed texts of the failure messages and of the failure report, in
// the character set the host puts them out in. The host's profile holds the
// table it chose; every message is made from the table it is handed.
#pragma once

namespace fsw {

struct MessageTexts {
  // The log's messages by error code.
  const char* file_not_found;       // 2
  const char* bad_file_name;        // 3
  const char* too_many_open_files;  // 4
  const char* access_denied;        // 5
  const char* read_past_end;        // 100
  const char* disk_full;            // 101
  const char* not_a_number;         // 106
  const char* io_error_before;      // any other code: before the number ...
  const char* io_error_after;       // ... and after it
  // A settings file that cannot be opened: before and after its name.
  const char* cannot_open_before;
  const char* cannot_open_after;
  // An impossible file time.
  const char* bad_date;
  const char* bad_time;
  const char* out_of_memory;
  // The report's first line: kind + module_before + module + place_before
  // + place + place_after.
  const char* module_before;
  const char* place_before;
  const char* place_after;
};

// The texts in UTF-8, as a UTF-8 terminal shows them.
extern const MessageTexts kUtf8Messages;
// The same texts in code page 932 (Shift-JIS).
extern const MessageTexts kCp932Messages;

}  // namespace fsw
