// A host's listing drained through a callback, as the sweep's own loop
// drains it, for tests that look at what a listing hands out.
#pragma once

#include <memory>

#include "host/host.h"

namespace fsw {

// The code of the open's status unless done, else of the last step's: 0
// when the listing ran to its end, the host's error code when it broke off.
template <typename Visit>
int ListEach(FileSystem& fs, const Text& folder, bool with_times, Visit visit) {
  std::unique_ptr<DirListing> listing;
  HostStatus status = fs.OpenListing(folder, with_times, &listing);
  if (!status.Done()) return status.code;
  while (const DirEntry* entry = listing->Next(&status)) visit(*entry);
  return status.code;
}

}  // namespace fsw
