// The link rule of the Windows host, kept free of the host's headers so it
// is tested on every build.
#include "host/reparse_rule.h"

#include "base/types.h"

namespace fsw {

bool IsLinkEntry(std::uint32_t attributes, std::uint32_t reparse_tag) {
  return (attributes & kAttrReparsePoint) != 0 &&
         (reparse_tag == 0 || IsNameSurrogate(reparse_tag));
}

std::uint32_t ListedAttributes(std::uint32_t attributes, std::uint32_t reparse_tag) {
  return IsLinkEntry(attributes, reparse_tag) ? attributes | kAttrSystem : attributes;
}

}  // namespace fsw
