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

// False only when MaskMatches(pattern, s, cp) is false for every name s of
// the 8.3 form: at most one dot, at most eight characters before it and at
// most three after. Any other character is taken as one a short name could
// hold, so the answer errs only towards true: a mask of "*.html", of two
// literal dots or of nine characters before its dot cannot match a short
// name, one of "*.htm", "*" or "??????????.*" can.
bool MaskCouldMatchShortName(std::string_view pattern, const CodePage& cp);

}  // namespace fsw
