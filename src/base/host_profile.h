// The host's profile: what the job must know of the host it runs on, read
// once at start-up (Regional::LoadProfile) and handed down to every step
// that writes, matches or reports by it.
#pragma once

#include "base/messages.h"
#include "base/shown_text.h"
#include "base/time_conventions.h"
#include "base/types.h"

namespace fsw {

// The defaults are a POSIX host's in the C locale.
struct HostProfile {
  // The character set of names, masks and settings.
  CodePage code_page;
  // How the log writes a date and a time.
  TimeConventions conventions;
  // The texts of the failure messages and of the failure report.
  MessageTexts messages = kUtf8Messages;
  // The characters that end the folder part of a mask. On Windows a
  // backslash and a drive colon do besides '/' (a second byte of a pair
  // never does, as the code page has it).
  Text mask_folder_ends = "/";
  // "/?" asks a program for its usage, as "--help" does.
  bool slash_asks_help = false;
  // What ends each line the job writes on the console.
  Text line_end = "\n";
  // Names that differ only in letter case name one entry, so the keep list
  // compares them by the masks' own fold.
  bool names_fold = false;
  // The host's own search matches a mask against a file's 8.3 short name
  // as well (Windows): the masks protect a file by either name.
  bool short_names = false;
  // How text from the file system is shown (base/shown_text.h).
  ShownTextRule shown{true};
  // Standard error is the journal: each line for the administrator begins
  // with its syslog priority ("<4>" a notice, "<3>" a failure's line), so
  // that a filter by priority finds it.
  bool stderr_levels = false;
};

}  // namespace fsw
