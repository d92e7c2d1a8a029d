// A host's listing drained through a callback, as the sweep's own loop
// drains it, for tests that look at what a listing hands out.
#pragma once

#include <memory>

#include "host/host.h"

namespace fsw {

// The open's result when it fails, else the last step's: kListed when the
// listing ran to its end, the host's error code when it broke off.
template <typename Visit>
int ListEach(FileSystem& fs, const Text& folder, bool with_times, Visit visit) {
  std::unique_ptr<DirListing> listing;
  int result = fs.OpenListing(folder, with_times, &listing);
  if (result != kListed) return result;
  while (const DirEntry* entry = listing->Next(&result)) visit(*entry);
  return result;
}

}  // namespace fsw
