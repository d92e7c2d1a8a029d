// Sorting masks into kinds and judging names by them.
#include "sweep/mask_set.h"

#include <cstddef>

#include "sweep/mask.h"

namespace fsw {

namespace {

// One byte at a time, by the code page's upper case: whole characters on
// a single-byte code page; on a double-byte one only names without high
// bytes come here, and their bytes are whole characters too.
void FoldInto(std::string_view s, Text& out, const CodePage& cp) {
  out.resize(s.size());
  for (std::size_t i = 0; i < s.size(); ++i)
    out[i] = static_cast<char>(cp.upper[static_cast<unsigned char>(s[i])]);
}

Text Folded(std::string_view s, const CodePage& cp) {
  Text out;
  FoldInto(s, out, cp);
  return out;
}

bool HasHighByte(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

bool HasWildcard(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

MaskSet SortMasks(const std::vector<Text>& patterns, const CodePage& cp) {
  MaskSet set;
  set.code_page_ = cp;
  bool quick_usable =
      true;  // false when the code page's lead bytes include ASCII
  bool multibyte = false;  // UTF-8 or a double-byte code page
  for (int b = 0; b < 0x100; ++b) {
    if (!cp.IsLead(static_cast<unsigned char>(b))) continue;
    multibyte = set.double_byte_ = true;
    if (b < 0x80) quick_usable = false;
  }
  if (cp.utf8) multibyte = true;

  for (const Text& p : patterns) {
    if (p.empty()) continue;  // names nothing
    // On a multi-byte code page a high byte may begin a character that
    // swallows the byte after it, a star included: the matcher decides.
    if (!quick_usable || (multibyte && HasHighByte(p))) {
      set.general_.push_back(p);
      continue;
    }
    const std::size_t lead = p.find_first_not_of('*');
    if (lead == Text::npos) {
      set.every_name_ = true;
      continue;
    }
    const std::size_t last = p.find_last_not_of('*');
    const std::string_view core =
        std::string_view(p).substr(lead, last + 1 - lead);
    const std::size_t trail = p.size() - 1 - last;
    if (lead > 0 && trail == 1 && core == ".") {
      set.every_name_ = true;  // stars then ".*": the stars alone match all
      continue;
    }
    if (HasWildcard(core)) {
      set.general_.push_back(p);
      continue;
    }
    if (lead == 0 && trail == 0) {
      set.exact_.insert(Folded(core, cp));
    } else if (trail == 0) {
      set.suffixes_.push_back(Folded(core, cp));
    } else if (lead == 0) {
      set.prefixes_.push_back(Folded(core, cp));
      // A trailing ".*" also matches the name without its extension.
      if (trail == 1 && core.back() == '.')
        set.exact_.insert(Folded(core.substr(0, core.size() - 1), cp));
    } else {
      set.general_.push_back(p);  // "*name*": left to the matcher
      continue;
    }
    set.quick_masks_.push_back(p);
  }
  return set;
}

// Out of line, so that a set without quick kinds (no masks at all, on most
// runs) pays nothing for the folded copy.
__attribute__((noinline)) bool MaskSet::QuickKindsMatch(
    std::string_view name) const {
  if (double_byte_ && HasHighByte(name)) {
    for (const Text& p : quick_masks_)
      if (MaskMatches(p, name, code_page_)) return true;
    return false;
  }
  Text folded;
  FoldInto(name, folded, code_page_);
  const std::string_view n = folded;
  if (!exact_.empty() && exact_.count(folded) != 0) return true;
  for (const Text& s : suffixes_)
    if (n.size() >= s.size() && n.substr(n.size() - s.size()) == s) return true;
  for (const Text& s : prefixes_)
    if (n.size() >= s.size() && n.substr(0, s.size()) == s) return true;
  return false;
}

bool MaskSet::Matches(std::string_view name) const {
  if (every_name_) return true;
  if (!quick_masks_.empty() && QuickKindsMatch(name)) return true;
  for (const Text& p : general_)
    if (MaskMatches(p, name, code_page_)) return true;
  return false;
}

}  // namespace fsw
