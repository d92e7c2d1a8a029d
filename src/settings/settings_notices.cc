// The settings notices: what in a settings file the reads pass over or
// read otherwise than it seems to say, each told with its line.
#include "settings/settings_notices.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "settings/known_keys.h"

namespace fsw {

namespace {

// The caps' keys are offered for an unknown key only when it is plainly a
// slip of one, so a file without them gets the suggestions it always got.
constexpr std::size_t kCapSlip = 2;

// The nearest known key to an unknown one.
const KnownKey& NearestKey(const Text& key) {
  // Only a strictly smaller distance replaces the current pick, so ties keep the earlier key in
  // kKnownKeys. A key whose cap is nonzero can replace it only within kCapSlip edits: an unknown
  // key three edits from a cap key and four from another key gets the other one.
  const KnownKey* nearest = &kKnownKeys[0];
  for (const KnownKey& k : kKnownKeys)
    if (NameDistance(key, k.key) < NameDistance(key, nearest->key) &&
        (k.cap == 0 || NameDistance(key, k.key) <= kCapSlip))
      nearest = &k;
  return *nearest;
}

// The cap letter picks the conversion the reads would use. Any other letter counts as readable,
// though CheckEntries calls this only when cap is nonzero.
bool ReadsAs(char cap, const Text& value) {
  switch (cap) {
    case 's':
      return ConvertSize(value).has_value();
    case 'c':
      return ConvertCount(value).has_value();
    case 'a':
      return ConvertAge(value).has_value();
    default:
      return true;
  }
}

// Any letter but 's' or 'c' is described as an age. It is called only after ReadsAs failed, which
// happens only for 's', 'c' and 'a'.
const char* WhatItReadsAs(char cap) {
  switch (cap) {
    case 's':
      return "a size (bytes, or with K, M, G or T)";
    case 'c':
      return "a count (decimal digits)";
    default:
      return "an age (days, or hours with h)";
  }
}
constexpr const char* kKnownSections[] = {"Folder", "Period"};

// Returns the list's own spelling, so a file's "[folder]" is named "[Folder]" in the notices.
const char* KnownSection(const Text& name) {
  for (const char* known : kKnownSections)
    if (SameName(name, known)) return known;
  return nullptr;
}

// The first case-blind match in kKnownKeys, or null.
const KnownKey* KnownKeyOf(const Text& key) {
  for (const KnownKey& k : kKnownKeys)
    if (SameName(key, k.key)) return &k;
  return nullptr;
}

Text At(const Text& file, int line) {
  return line > 0 ? file + " line " + std::to_string(line) + ": " : file + ": ";
}

// The last section of each known name: the one the reads use.
bool IsReadSection(const LoadedSettings& s, std::size_t index) {
  // Any later section of the same case-blind name means this one is passed over by the reads.
  for (std::size_t later = index + 1; later < s.sections.size(); ++later)
    if (SameName(s.sections[later].name, s.sections[index].name)) return false;
  return true;
}

void CheckEntries(const LoadedSettings& s, std::size_t index,
                  const char* section, const Text& file,
                  std::vector<SettingsNotice>* out) {
  const SettingsSection& sec = s.sections[index];
  // In a section that is not read, only keyless, unknown and misplaced entries are told. The
  // duplicate and value checks below are skipped.
  const bool read = IsReadSection(s, index);
  for (std::size_t i = 0; i < sec.entries.size(); ++i) {
    const SettingsEntry& e = sec.entries[i];
    const Text where = At(file, e.line);
    if (e.keyless) {
      out->push_back({SettingsNoticeKind::kKeylessLine, e.line,
                      where + "\"" + e.key + "\" in [" + section +
                          "] has no \"=\" and is not read"});
      continue;
    }
    const KnownKey* known = KnownKeyOf(e.key);
    if (known == nullptr) {
      out->push_back({SettingsNoticeKind::kUnknownKey, e.line,
                      where + "unknown key " + e.key + " in [" + section +
                          "]: did you mean " + NearestKey(e.key).key + "?"});
      continue;
    }
    if (!SameName(known->section, section)) {
      out->push_back({SettingsNoticeKind::kKeyInOtherSection, e.line,
                      where + known->key + " in [" + section +
                          "] is not read: it belongs in [" + known->section +
                          "]"});
      continue;
    }
    if (!read) continue;  // the section-twice notice covers it
    // Only the last of a key counts: tell at the last, naming the first.
    std::size_t last = i;
    for (std::size_t j = i + 1; j < sec.entries.size(); ++j)
      if (!sec.entries[j].keyless && SameName(sec.entries[j].key, e.key))
        last = j;
    bool first = true;
    for (std::size_t j = 0; j < i; ++j)
      if (!sec.entries[j].keyless && SameName(sec.entries[j].key, e.key))
        first = false;
    if (first && last != i) {
      const SettingsEntry& counts = sec.entries[last];
      out->push_back(
          {SettingsNoticeKind::kKeyTwice, counts.line,
           At(file, counts.line) + known->key + " given more than once in [" +
               section + "] (first on line " + std::to_string(e.line) +
               "): the last counts, " + known->key + "=" + counts.value});
    }
    // Only the occurrence the reads use has its value checked.
    if (last != i) continue;
    // The reads fall back to kDefaultPreserveDays here, and the text says so.
    if (SameName(e.key, "PreservePeriod") && !ConvertInteger(e.value)) {
      out->push_back(
          {SettingsNoticeKind::kNotAnInteger, e.line,
           where + "PreservePeriod=" + e.value +
               " is no integer (decimal, or hexadecimal with $ or 0x): " +
               std::to_string(kDefaultPreserveDays) + " days used"});
    }
    if (known->cap != 0 && !ReadsAs(known->cap, e.value)) {
      out->push_back({SettingsNoticeKind::kUnreadableCap, e.line,
                      where + known->key + "=" + e.value +
                          " cannot be read as " + WhatItReadsAs(known->cap) +
                          ": no " + known->key + " applies"});
    }
    // Only a semicolon is looked for; the split itself is SplitList's.
    if (SameName(e.key, "OffFile") && e.value.find(';') != Text::npos) {
      out->push_back(
          {SettingsNoticeKind::kSemicolonInMasks, e.line,
           where + "OffFile=" + e.value +
               " holds ';', which separates no masks: commas and blanks do"});
    }
  }
}

}  // namespace

// Levenshtein distance kept in one row: before row[j] is overwritten, diagonal holds the previous
// row's value at j-1. Trace for "ab" against "b": the start row is [0,1]; after 'a' it is [1,1];
// after 'b', row[1] = min(2, 3, 1+0) = 1.
std::size_t NameDistance(const Text& a, const Text& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t change =
          FoldAscii(a[i - 1]) == FoldAscii(b[j - 1]) ? 0 : 1;
      // Deletion, insertion, or substitution (free when the folded letters match).
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + change});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<SettingsNotice> FindSettingsNotices(const LoadedSettings& s,
                                                const Text& file) {
  std::vector<SettingsNotice> out;
  if (s.byte_order_mark != nullptr)
    out.push_back({SettingsNoticeKind::kByteOrderMark, 1,
                   At(file, 1) + "begins with a " + s.byte_order_mark +
                       " byte-order mark, which is read as text of the line"});
  for (const SettingsEntry& e : s.before_sections)
    out.push_back({SettingsNoticeKind::kBeforeSections, e.line,
                   At(file, e.line) + e.key +
                       " stands before any section and is not read"});
  for (std::size_t i = 0; i < s.sections.size(); ++i) {
    const SettingsSection& sec = s.sections[i];
    const char* known = KnownSection(sec.name);
    if (known == nullptr) {
      // An equal distance to both names suggests Folder.
      const char* nearest =
          NameDistance(sec.name, "Period") < NameDistance(sec.name, "Folder")
              ? "Period"
              : "Folder";
      out.push_back({SettingsNoticeKind::kUnknownSection, sec.line,
                     At(file, sec.line) + "unknown section [" + sec.name +
                         "]: did you mean [" + nearest + "]?"});
      continue;
    }
    if (!IsReadSection(s, i)) {
      out.push_back(
          {SettingsNoticeKind::kSectionTwice, sec.line,
           At(file, sec.line) + "[" + known +
               "] given again later: this one is not read, only the last"});
    }
    CheckEntries(s, i, known, file, &out);
  }
  // A stable sort, so notices on one line keep the order they were found in. For example, a
  // byte-order mark stays ahead of a line-1 entry that stands before any section.
  std::stable_sort(out.begin(), out.end(),
                   [](const SettingsNotice& a, const SettingsNotice& b) {
                     return a.line < b.line;
                   });
  return out;
}

}  // namespace fsw
