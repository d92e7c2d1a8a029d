// The link rule of the Windows host, kept free of the host's headers so it
// is tested on every build.
#include "host/reparse_rule.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "base/little_endian.h"
#include "base/types.h"

namespace fsw {

// A reparse point with tag 0 counts as a link only when the attribute bit is set; for example,
// attributes 0x400 with tag kTagMountPoint count as a link because the tag has bit 0x20000000 set.
bool IsLinkEntry(std::uint32_t attributes, std::uint32_t reparse_tag) {
  return (attributes & kAttrReparsePoint) != 0 &&
         (reparse_tag == 0 || IsNameSurrogate(reparse_tag));
}

std::uint32_t ListedAttributes(std::uint32_t attributes,
                               std::uint32_t reparse_tag) {
  // Only the system bit is added, so every other attribute bit of a link reaches the job
  // unchanged.
  return IsLinkEntry(attributes, reparse_tag) ? attributes | kAttrSystem
                                              : attributes;
}

namespace {

bool StartsWith(std::wstring_view s, std::wstring_view prefix) {
  // substr clamps to the string's end, so a name shorter than the prefix compares unequal.
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool ReadLinkTarget(std::string_view data, LinkTarget* target) {
  constexpr std::size_t kHeader = 8;  // tag, length, reserved
  if (data.size() < kHeader) return false;
  const std::uint32_t tag = LittleEndianAt(data, 0, 4);
  const std::size_t length = LittleEndianAt(data, 4, 2);
  if (tag != kTagMountPoint && tag != kTagSymbolicLink) return false;
  // The name offsets are counted from here: 8 bytes of offsets and sizes, plus 4 bytes of flags
  // for a symbolic link, so 20 or 16.
  const std::size_t names_at = kHeader + (tag == kTagSymbolicLink ? 12 : 8);
  if (data.size() < kHeader + length || kHeader + length < names_at)
    return false;
  const std::size_t offset = LittleEndianAt(data, kHeader, 2);
  const std::size_t size = LittleEndianAt(data, kHeader + 2, 2);
  const bool relative = tag == kTagSymbolicLink &&
                        (LittleEndianAt(data, kHeader + 8, 4) & 1) != 0;
  // The substitute name is UTF-16, so it needs an even, nonzero byte count that lies inside the
  // declared data.
  if (size == 0 || size % 2 != 0 || names_at + offset + size > kHeader + length)
    return false;
  std::wstring name;
  for (std::size_t at = names_at + offset; at < names_at + offset + size;
       at += 2)
    name += static_cast<wchar_t>(LittleEndianAt(data, at, 2));
  target->relative = relative;
  if (relative) {
    target->path = std::move(name);
    return true;
  }
  // The system's own namespace of devices: a drive letter or a share.
  if (!StartsWith(name, L"\\??\\")) return false;
  const std::wstring_view rest = std::wstring_view(name).substr(4);
  if (StartsWith(rest, L"UNC\\") && rest.size() > 4) {
    target->path = L"\\\\" + std::wstring(rest.substr(4));
    return true;
  }
  const bool drive = rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\' &&
                     ((rest[0] >= L'A' && rest[0] <= L'Z') ||
                      (rest[0] >= L'a' && rest[0] <= L'z'));
  if (!drive) return false;
  target->path = std::wstring(rest);
  return true;
}

}  // namespace fsw
