// The masks of one folder sorted once into kinds that most names can be
// judged by without the general matcher: exact names, suffixes after a
// star, prefixes before one, and masks that match every name.
#pragma once

#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/types.h"

namespace fsw {

// Answers, for any name, whether one of the masks matches it, exactly as
// MaskMatches would for each mask in turn. The quick kinds compare bytes
// with ASCII letters folded; that equals the matcher's answer only where
// the bytes compared are characters of their own. So on a multi-byte code
// page a mask with a byte of 0x80 or above goes to the general matcher, and
// on a double-byte one (where an ASCII letter can be the second byte of a
// pair) so does a name with such a byte. In UTF-8 an ASCII byte is always a
// character of its own, so ASCII masks are judged quickly on any name.
class MaskSet {
 public:
  // No masks: matches no name.
  MaskSet() = default;

  bool empty() const {
    return !every_name_ && quick_masks_.empty() && general_.empty();
  }
  bool Matches(std::string_view name) const;

 private:
  friend MaskSet SortMasks(const std::vector<Text>& patterns,
                           const CodePage& cp);
  // The exact names, suffixes and prefixes, and the masks behind them.
  bool QuickKindsMatch(std::string_view name) const;

  CodePage code_page_;
  bool every_name_ = false;         // "*", "*.*" and the like
  bool double_byte_ = false;        // lead bytes: a pair is one character
  std::unordered_set<Text> exact_;  // folded
  std::vector<Text> suffixes_;      // folded, of "*name"
  std::vector<Text> prefixes_;      // folded, of "name*"
  std::vector<Text> quick_masks_;   // the masks behind the three kinds above
  std::vector<Text> general_;       // everything else, as written
};

// The set of the patterns (folder parts already split off), each sorted
// into its kind; empty ones name nothing and are dropped.
MaskSet SortMasks(const std::vector<Text>& patterns, const CodePage& cp);

}  // namespace fsw
