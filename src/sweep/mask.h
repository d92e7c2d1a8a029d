// Mask matching: a mask's folder part and its wildcard pattern against a
// name, character by character in the host's code page.
#pragma once

#include <string_view>

#include "base/host_profile.h"
#include "base/types.h"

namespace fsw {

// A mask split at its last character that ends a folder part on this host
// (the profile's mask_folder_ends, each a whole character of its code
// page): the folder to list ("" for the current one) and the wildcard
// pattern for the names in it.
struct MaskParts {
  Text folder;
  Text pattern;
};
MaskParts SplitMaskFolder(const Text& mask, const HostProfile& profile);

// "*" any run, "?" one character, ASCII letters in either case, other
// characters exactly; "*.*" matches every name. A character is a whole
// UTF-8 sequence where names are UTF-8 (a lone byte that begins none is one
// of its own), a lead byte with its second byte on a double-byte code page,
// one byte elsewhere; mask and name are compared character by character.
bool MaskMatches(std::string_view pattern, std::string_view name,
                 const CodePage& cp);

}  // namespace fsw
