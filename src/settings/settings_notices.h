// The settings notices: what a settings file holds that does not mean what
// it seems to say.
#pragma once

#include <cstddef>
#include <vector>

#include "base/types.h"
#include "settings/settings.h"

namespace fsw {

// Something in the file that does not mean what it seems to say; the run
// goes on as the reads give it, and tells the administrator.
enum class SettingsNoticeKind {
  kByteOrderMark,      // the mark is read as text of the first line
  kBeforeSections,     // an entry ahead of any header: never read
  kUnknownSection,     // with the known section it most resembles
  kSectionTwice,       // only the last section of a name is read
  kUnknownKey,         // with the known key it most resembles
  kKeyInOtherSection,  // a known key where the job never looks for it
  kKeylessLine,        // a line of a known section without "="
  kKeyTwice,           // with the value that counts
  kNotAnInteger,       // PreservePeriod, with the value used instead
  kSemicolonInMasks,   // OffFile separates masks by commas and blanks only
  kUnreadableCap,      // a cap's value that is no size, count or age: unset
};

struct SettingsNotice {
  SettingsNoticeKind kind;
  int line;   // where it stands; 0 for the file as a whole
  Text text;  // "night.ini line 3: unknown key PreserveDays in [Period]: ..."
};

// Every notice the loaded settings call for, in file order; `file` names
// the settings file in the texts. The reads' results are unchanged by it.
std::vector<SettingsNotice> FindSettingsNotices(const LoadedSettings& s,
                                                const Text& file);

// Case-blind edit distance, by which a notice finds the nearest known name.
std::size_t NameDistance(const Text& a, const Text& b);

}  // namespace fsw
