// The job's settings file: its INI syntax, the text and integer reads, the
// mask-list split and the day count.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/messages.h"
#include "base/types.h"
#include "host/host.h"

namespace fsw {

struct SettingsEntry {
  Text key;              // trimmed text before the first "="
  Text value;            // trimmed text after it
  bool keyless = false;  // a line without "=": no read ever finds it
  int line = 0;          // 1 for the file's first line
};

struct SettingsSection {
  Text name;
  std::vector<SettingsEntry> entries;
  int line = 0;  // of its header
};

// Sections in file order; sections and keys of one name are not merged.
// Besides, what the reads pass over without a word, for the notices: a
// byte-order mark at the start, and the entries ahead of the first header.
struct LoadedSettings {
  std::vector<SettingsSection> sections;
  const char* byte_order_mark = nullptr;  // "UTF-8", "UTF-16" or none
  std::vector<SettingsEntry> before_sections;
};

// Removes every byte of value 0x20 or below from both ends.
Text Trim(const Text& text);

// Splits the bytes into lines and classifies them (text ends at a NUL).
LoadedSettings ParseSettings(const Text& bytes);

// Loads the settings file: empty settings when it is missing; raises
// EFOpenError with the message of `texts` when it exists but cannot be
// opened or fully read.
LoadedSettings LoadSettings(FileSystem& fs, const Text& name,
                            const MessageTexts& texts);

// Value of the last matching key in the last matching section; the names
// compare without regard to ASCII letter case.
Text ReadText(const LoadedSettings& s, const Text& section, const Text& key,
              const Text& fallback);

// The integer syntax: decimal with optional sign, or hexadecimal with "$",
// "x", "X", "0x" or "0X"; nullopt when the text is no valid integer.
std::optional<std::int32_t> ConvertInteger(const Text& text);

// ConvertInteger of the text read, or the default.
std::int32_t ReadInteger(const LoadedSettings& s, const Text& section,
                         const Text& key, std::int32_t fallback);

// The comma/blank list split with quoted items (items not yet trimmed).
std::vector<Text> SplitList(const Text& text, const CodePage& cp);

// The OffFile masks: SplitList, each item trimmed.
std::vector<Text> OffFileMasks(const Text& value, const CodePage& cp);

// A size in bytes: decimal digits with an optional K, M, G or T (either
// case, 1024-based) after them; nullopt for anything else or past 64 bits.
std::optional<std::uint64_t> ConvertSize(const Text& text);

// A count: decimal digits only; nullopt otherwise or past 64 bits.
std::optional<std::uint64_t> ConvertCount(const Text& text);

// An age in seconds: decimal digits with an optional d (days, the default)
// or h (hours), either case; nullopt otherwise or past 10^12 seconds.
std::optional<std::int64_t> ConvertAge(const Text& text);

// The keys that keep the folder under a size, a count and a free-space
// floor, as read: each unset when absent or unreadable (empty included:
// a notice).
struct CapKeys {
  std::optional<std::uint64_t> max_size;         // [Folder] MaxSize
  std::optional<std::uint64_t> max_files;        // [Folder] MaxFiles
  std::optional<std::uint64_t> keep_free;        // [Folder] KeepFree
  std::optional<std::uint64_t> keep_free_files;  // [Folder] KeepFreeFiles
  std::optional<std::int64_t> min_age;           // [Period] MinAge, seconds
  std::optional<std::uint64_t> keep_newest;      // [Period] KeepNewest
  // Any key written at all, read or not: the run then tells what it does.
  bool written = false;
};

CapKeys ReadCapKeys(const LoadedSettings& s);

// The days [Period] PreservePeriod keeps when it is missing or no integer.
inline constexpr std::int32_t kDefaultPreserveDays = 7;

// Minus the magnitude of the integer: the signed day count to add to today.
// Never overflows: -2147483648 stays as it is.
std::int32_t NegatedDayCount(std::int32_t value);

}  // namespace fsw
