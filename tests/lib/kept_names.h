// The keep list's names as one list, for the tests to compare.
#pragma once

#include <string_view>
#include <vector>

#include "sweep/keep_names.h"

namespace fsw {

inline std::vector<std::string_view> KeptNames(const KeepNames& keep) {
  std::vector<std::string_view> names;
  names.reserve(keep.size());
  for (std::size_t i = 0; i < keep.size(); ++i) names.push_back(keep.Name(i));
  return names;
}

}  // namespace fsw
