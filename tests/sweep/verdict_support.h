// For the tables of the decision per entry: the verdict a ruling comes to
// (leave, keep, delete), and a keep test of exact names such as the
// resolved masks of other folders give.
#pragma once

#include <initializer_list>
#include <string_view>

#include "sweep/age_sweep.h"
#include "sweep/keep_names.h"

namespace fsw {

enum class Verdict { kLeave, kKeep, kDelete };

inline Verdict VerdictOf(Ruling ruling) {
  switch (ruling) {
    case Ruling::kDelete:
    case Ruling::kDeleteByCap:
      return Verdict::kDelete;
    case Ruling::kKeptByName:
    case Ruling::kKeptNewest:
      return Verdict::kKeep;
    case Ruling::kLeftByAttributes:
    case Ruling::kLeftByAge:
      break;
  }
  return Verdict::kLeave;
}

inline Verdict DecideEntry(const DirEntry& entry, const Cutoff& cutoff,
                           const KeepTest& keep) {
  return VerdictOf(RuleOnEntry(entry, cutoff, keep, kUtf8Messages));
}

inline KeepTest KeepingNames(std::initializer_list<std::string_view> names) {
  KeepTest keep;
  for (std::string_view name : names) keep.elsewhere.Add(name);
  return keep;
}

}  // namespace fsw
