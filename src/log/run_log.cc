// The run log: block-buffered output, its failure codes and messages, and
// the exact texts of its lines.
#include "log/run_log.h"

#include <cstring>
#include <string>
#include <utility>

#include "base/failure.h"
#include "base/messages.h"
#include "log/date_time_text.h"

namespace fsw {

namespace {

// What the line beside the report says of a failed log operation: nothing
// for a log that is not open, since its failed creation said it already.
enum class LogStep { kNotOpen, kCreate, kWrite, kClose };

Text FailureDetail(const RunLog& log, LogStep step, const HostStatus& failure) {
  switch (step) {
    case LogStep::kNotOpen:
      return Text();
    case LogStep::kCreate:
      // The host says whose it is: another run, or another process.
      if (failure.code == kHeldCode)
        return log.Name + " is " +
               (failure.why.empty() ? Text("held by another run")
                                    : failure.why);
      return "cannot write " + log.Name + ": " + failure.why;
    case LogStep::kWrite:
      return "cannot write " + log.Name + ": " + failure.why;
    case LogStep::kClose:
      return "cannot close " + log.Name + ": " + failure.why;
  }
  return Text();
}

// Hands the pending failure on and clears it, so the next log operation
// starts clean.
[[noreturn]] void RaisePending(RunLog& log, LogStep step = LogStep::kWrite) {
  const HostStatus failure = std::move(log.PendingError);
  log.PendingError = HostStatus();
  RaiseFailure(FailureKind::kInOutError, InOutMessage(failure.code, *log.Texts),
               FailureDetail(log, step, failure));
}

// Passes whatever the buffer holds on to the file; false when the write
// failed. The buffer is emptied even then: those bytes are lost, not
// retried. Kept out of line, so the write's status costs the pieces that
// fill no block nothing.
__attribute__((noinline)) bool PassOn(RunLog& log) {
  if (log.Fill == 0) return true;
  HostStatus written = log.File->Write(log.Buffer, log.Fill);
  log.Fill = 0;
  if (written.Done()) return true;
  log.PendingError = std::move(written);
  return false;
}

// Appends one piece (a text or the line end). Only whole blocks reach the
// file here; a failed block ends the piece, its remaining bytes dropped.
void Append(RunLog& log, const char* data, std::size_t size) {
  while (size >= kLogBlock - log.Fill) {
    const std::size_t room = kLogBlock - log.Fill;
    std::memcpy(log.Buffer + log.Fill, data, room);
    data += room;
    size -= room;
    log.Fill = kLogBlock;
    if (!PassOn(log)) return;
  }
  std::memcpy(log.Buffer + log.Fill, data, size);
  log.Fill += size;
}

}  // namespace

Text InOutMessage(int code, const MessageTexts& m) {
  switch (code) {
    case 2:
      return m.file_not_found;
    case 3:
      return m.bad_file_name;
    case 4:
      return m.too_many_open_files;
    case 5:
      return m.access_denied;
    case 100:
      return m.read_past_end;
    case 101:
      return m.disk_full;
    case 106:
      return m.not_a_number;
    default:
      return m.io_error_before + std::to_string(code) + m.io_error_after;
  }
}

void OpenLog(RunLog& log, LogFile& file, const Text& name) {
  log.File = &file;
  log.Name = name;
  log.IsOpen = false;
  log.Fill = 0;
  LogTarget target;
  HostStatus opened = file.Open(name, &target);
  if (!opened.Done()) {
    log.PendingError = std::move(opened);
    RaisePending(log, LogStep::kCreate);
  }
  log.LineEndPush = target.char_device;
  log.IsOpen = true;
}

Text MakeStampText(Clock& clock, const TimeConventions& conv) {
  return " <" + FormatDateTime(conv, clock.Now()) + ">";
}

void WriteLogLine(RunLog& log, const Text& text) {
  if (!log.IsOpen) {
    log.PendingError = {kCodeNotOpen, Text()};
    RaisePending(log, LogStep::kNotOpen);
  }
  if (log.ShowControls) {
    const Text shown = ShownText(text, log.Shown);
    Append(log, shown.data(), shown.size());
  } else {
    Append(log, text.data(), text.size());
  }
  // The line end goes in even after a lost block, so the next line starts
  // on a line of its own.
  static const char kLineEnd[] = "\r\n";
  Append(log, kLineEnd, 2);
  if (log.LineEndPush) PassOn(log);
  if (!log.PendingError.Done()) RaisePending(log);
}

void CloseLog(RunLog& log) {
  if (!log.IsOpen) {
    log.PendingError = {kCodeNotOpen, Text()};
    RaisePending(log, LogStep::kNotOpen);
  }
  // A failed last write keeps the file open: the host releases it when the
  // process ends.
  if (!PassOn(log)) RaisePending(log);
  HostStatus closed = log.File->Close();
  log.IsOpen = false;
  if (!closed.Done()) {
    log.PendingError = std::move(closed);
    RaisePending(log, LogStep::kClose);
  }
}

Text StartLine(const Text& job, const Text& stamp) {
  return "Start of " + job + stamp;
}

// Three blanks keep the job name in the start line's column.
Text EndLine(const Text& job, const Text& stamp) {
  return "End of   " + job + stamp;
}

Text SettingsMissingLine(const Text& job) {
  return " -- NotFound Ini-File (" + job + ".ini)";
}

Text EmptyFolderLine() { return " -- Abnormal Folder-Section"; }

Text FolderMissingLine(const Text& folder) {
  return " -- NotFound Target-Folder (" + folder + ")";
}

// One allocation per line: the name is shown straight after the prefix.
Text DeleteLine(const Text& name, ShownTextRule rule) {
  static const char kPrefix[] = " -- Delete: ";
  Text line;
  line.reserve(sizeof kPrefix - 1 + name.size());
  line = kPrefix;
  AppendShownText(line, name, rule);
  return line;
}

Text StrictStopLine(int notices) {
  return " -- Strict Stopped (" + std::to_string(notices) +
         (notices == 1 ? " notice)" : " notices)");
}

Text CountLine(std::int32_t count) {
  return " -- DelCount: " + std::to_string(count);
}

}  // namespace fsw
