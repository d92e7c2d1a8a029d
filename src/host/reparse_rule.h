// Which entries the Windows host treats as links: the rule over the
// attribute word and the reparse tag that a directory listing gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fsw {

// The attribute bit that says an entry carries a reparse point.
inline constexpr std::uint32_t kAttrReparsePoint = 0x400;

// The tag bit that says a reparse point stands for another name.
inline constexpr std::uint32_t kReparseNameSurrogate = 0x20000000;

/// True when `reparse_tag` marks a name surrogate: an entry that stands for
/// another name, as a junction or a symbolic link does.
inline bool IsNameSurrogate(std::uint32_t reparse_tag) {
  return (reparse_tag & kReparseNameSurrogate) != 0;
}

/// True when an entry is a link of some kind (a symbolic link, a junction,
/// any name surrogate): it may lead anywhere, so it is never deleted.
/// Other reparse points (deduplicated, cloud placeholder, compressed files)
/// are ordinary files. The tag means something only with the attribute bit.
/// Tag 0 is no valid tag, yet Wine shows a Unix link so: a reparse point of
/// no known kind is taken for a link too.
bool IsLinkEntry(std::uint32_t attributes, std::uint32_t reparse_tag);

/// The attribute word the job sees for a listed entry: a link is shown as a
/// system entry, which the sweep never deletes, as the POSIX host shows one.
std::uint32_t ListedAttributes(std::uint32_t attributes,
                               std::uint32_t reparse_tag);

// The tags of the two links whose text the walk reads and follows itself.
inline constexpr std::uint32_t kTagMountPoint = 0xA0000003;  // a junction
inline constexpr std::uint32_t kTagSymbolicLink = 0xA000000C;

// Where a link leads, as its reparse data spells it.
struct LinkTarget {
  std::wstring path;  // absolute ("C:\dir", "\\server\share\dir"), or relative
  bool relative = false;  // taken from the folder that holds the link
};

/// Reads the reparse data of a link (the system's buffer: the tag, the
/// data's length, then for a junction or a symbolic link the offsets and
/// lengths of its substitute and print names, a symbolic link's flags, and
/// the names in UTF-16) into `target`, by the substitute name, which the
/// system follows. False for data of another tag, data cut short, an empty
/// name, or an absolute name the walk cannot place (no drive letter and no
/// share, such as a volume named by its GUID): such a link is not followed.
bool ReadLinkTarget(std::string_view data, LinkTarget* target);

}  // namespace fsw
