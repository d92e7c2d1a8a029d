// The run record's text and its file's name.
#include "run/run_record.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace fsw {

namespace {

// Seconds with their milliseconds, as the collector takes a float.
Text SecondsText(std::int64_t ms) {
  char text[40];
  const char* sign = ms < 0 ? "-" : "";
  // Negating in unsigned arithmetic keeps even the most negative count from overflowing; for
  // example, -1500 gives a magnitude of 1500 and prints as "-1.500".
  const std::uint64_t magnitude = ms < 0 ? 0 - static_cast<std::uint64_t>(ms)
                                         : static_cast<std::uint64_t>(ms);
  // The %03 pads the milliseconds, so 5 ms is written "0.005", not "0.5".
  std::snprintf(text, sizeof text, "%s%" PRIu64 ".%03" PRIu64, sign,
                magnitude / 1000, magnitude % 1000);
  return text;
}

// The length of the UTF-8 sequence of a printable character at `at`; 0
// when the bytes there are none.
std::size_t PrintableUtf8(const Text& s, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(s[i]);
  };
  const unsigned char lead = byte(at);
  // Only space through tilde pass as single bytes; DEL and the lower controls fall through to the
  // lead checks, which refuse them.
  if (lead >= 0x20 && lead < 0x7F) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  // Leads C0 and C1 could only start overlong forms, and F5 upward would pass U+10FFFF, so those
  // leads reach the final else and give 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text counts as no character.
  if (at + length > s.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  // This refuses overlong forms, such as E0 80 80, which decodes to 0, below the three-byte least
  // of 0x800. It also refuses surrogates and code points past U+10FFFF.
  const std::uint32_t least = length == 2   ? 0x80
                              : length == 3 ? 0x800
                                            : 0x10000;
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  if (code >= 0x80 && code < 0xA0) return 0;  // the C1 controls
  return length;
}

Text LabelValue(const Text& job) {
  Text out;
  for (std::size_t at = 0; at < job.size();) {
    const char c = job[at];
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
      ++at;
    } else if (c == '\n') {
      out += "\\n";
      ++at;
    } else if (const std::size_t n = PrintableUtf8(job, at); n > 0) {
      out.append(job, at, n);
      at += n;
    } else {
      out += '?';
      ++at;
    }
  }
  return out;
}

}  // namespace

// The vector's order is the order of the gauges in the file.
std::vector<RecordFigure> RecordFigures(const RunRecord& r) {
  return {
      {"run_timestamp_seconds",
       "When the run ended, in seconds since 1970-01-01 UTC.",
       SecondsText(r.ended_ms)},
      {"exit_status", "The exit code of the run.",
       std::to_string(r.exit_status)},
      {"deleted_files", "The files the run deleted.",
       std::to_string(r.deleted_files)},
      {"deleted_bytes", "The bytes of the files the run deleted.",
       std::to_string(r.deleted_bytes)},
      {"failed_deletions", "The deletions the run tried and the host refused.",
       std::to_string(r.failed_deletions)},
      {"notices", "The lines the run told the administrator on standard error.",
       std::to_string(r.notices)},
      {"duration_seconds", "How long the run took.",
       SecondsText(r.duration_ms)},
      // The caps' share of the deletions, after the figures every run has.
      {"capped_files",
       "Of the files the run deleted, those a cap took rather than the age "
       "rule.",
       std::to_string(r.capped_files)},
      {"capped_bytes", "The bytes of the files a cap took.",
       std::to_string(r.capped_bytes)},
  };
}

Text RunRecordText(const RunRecord& record) {
  // The label is built once and put between each gauge's name and its value, with the space ahead
  // of the value.
  const Text label = "{foldersweep_job=\"" + LabelValue(record.job) + "\"} ";
  Text out;
  for (const RecordFigure& f : RecordFigures(record)) {
    const Text name = Text("foldersweep_last_") + f.name;
    out += "# HELP " + name + " " + f.help + "\n";
    out += "# TYPE " + name + " gauge\n";
    out += name + label + f.value + "\n";
  }
  return out;
}

Text RunRecordFileName(const Text& job) {
  Text out = "foldersweep_";
  // The test uses plain ASCII ranges, so each byte of a multibyte character becomes its own '_'.
  // For example, "a/b" gives "foldersweep_a_b.prom".
  for (const char c : job) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                      c == '.';
    out += kept ? c : '_';
  }
  return out + ".prom";
}

}  // namespace fsw
