// The job's settings file: its INI syntax, the text and integer reads, the
// mask-list split and the day count.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/types.h"
#include "host/host.h"

namespace fsw {

struct SettingsEntry {
  Text key;     // trimmed text before the first "="
  Text value;   // trimmed text after it
  bool keyless = false;  // a line without "=": no read ever finds it
};

struct SettingsSection {
  Text name;
  std::vector<SettingsEntry> entries;
};

// Sections in file order; sections and keys of one name are not merged.
struct LoadedSettings {
  std::vector<SettingsSection> sections;
};

// Removes every byte of value 0x20 or below from both ends.
Text Trim(const Text& text);

// Splits the bytes into lines and classifies them (text ends at a NUL).
LoadedSettings ParseSettings(const Text& bytes);

// Loads the settings file: empty settings when it is missing; raises
// EFOpenError when it exists but cannot be opened or fully read.
LoadedSettings LoadSettings(FileSystem& fs, const Text& name);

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

// Minus the magnitude of the integer: the signed day count to add to today.
// Never overflows: -2147483648 stays as it is.
std::int32_t NegatedDayCount(std::int32_t value);

}  // namespace fsw
