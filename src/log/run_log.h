// The run log: a file written in whole 128-byte blocks, its line texts and
// the messages of its failures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/messages.h"
#include "base/shown_text.h"
#include "base/time_conventions.h"
#include "base/types.h"
#include "host/host.h"

namespace fsw {

inline constexpr std::size_t kLogBlock = 128;
inline constexpr int kCodeNotOpen = 103;

// Its fields keep their long-standing PascalCase names, as do those of
// DirEntry and TimeConventions; every other record's fields are snake_case.
struct RunLog {
  LogFile* File = nullptr;  // set by OpenLog, also when it fails
  Text Name;                // as OpenLog was given it, for a failure's line
  bool IsOpen = false;
  char Buffer[kLogBlock];
  std::size_t Fill = 0;
  // The failure the next raise reports (code kCodeNotOpen for a log that
  // is not open); done while there is none.
  HostStatus PendingError;
  bool LineEndPush = false;
  // Every line shown by the shown-text rule `Shown`, not only a name: set
  // before OpenLog when the log's reader is a terminal (the preview's log
  // on standard output); OpenLog leaves it as it is.
  bool ShowControls = false;
  ShownTextRule Shown;
  // The texts its failures are raised with: the host profile's, which the
  // run sets.
  const MessageTexts* Texts = &kUtf8Messages;
};

// Message of an I/O failure with the given code, from `texts`.
Text InOutMessage(int code, const MessageTexts& texts);

// Creates the log anew; raises EInOutError with the host's code on failure.
void OpenLog(RunLog& log, LogFile& file, const Text& name);
// " <" + date-time text of a fresh clock reading + ">".
Text MakeStampText(Clock& clock, const TimeConventions& conv);
// Appends text and CR LF; raises EInOutError after the whole line when any
// step of it failed.
void WriteLogLine(RunLog& log, const Text& text);
// Passes the rest on and closes; raises EInOutError on failure.
void CloseLog(RunLog& log);

// The line texts; a delete line shows its name by the shown-text rule.
Text StartLine(const Text& job, const Text& stamp);
Text EndLine(const Text& job, const Text& stamp);
Text SettingsMissingLine(const Text& job);
Text EmptyFolderLine();
Text FolderMissingLine(const Text& folder);
Text DeleteLine(const Text& name, ShownTextRule rule);
Text CountLine(std::int32_t count);
// A strict run that found something wrong before its sweep: in place of
// the delete lines and the count line, how many notices stopped it.
Text StrictStopLine(int notices);

}  // namespace fsw
