// The link rule over the attribute word and reparse tag of a listed entry.
#include "host/reparse_rule.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "base/types.h"

namespace fsw {
namespace {

TEST(ReparseRule, NameSurrogatesAndTagZeroAreLinks) {
  constexpr std::uint32_t kFile = kAttrArchive;
  constexpr std::uint32_t kDir = kAttrDirectory;
  constexpr std::uint32_t kReparse = kAttrReparsePoint;
  struct Case {
    const char* what;
    std::uint32_t attributes, tag;
    bool link;
  } cases[] = {
      {"symbolic link to a file", kFile | kReparse, 0xA000000C, true},
      {"symbolic link to a folder", kDir | kReparse, 0xA000000C, true},
      {"mount point (junction)", kDir | kReparse, 0xA0000003, true},
      {"WSL symbolic link", kFile | kReparse, 0xA000001D, true},
      {"a name surrogate of a tag unknown today", kFile | kReparse, 0x2000BEEF,
       true},
      {"deduplicated file", kFile | kReparse, 0x80000013, false},
      {"cloud placeholder", kFile | kReparse, 0x9000001A, false},
      {"cloud placeholder, another provider", kFile | kReparse, 0x9000601A,
       false},
      {"compressed (overlay) file", kFile | kReparse, 0x80000017, false},
      {"hierarchical storage file", kFile | kReparse, 0xC0000004, false},
      {"plain file", kFile, 0, false},
      {"plain file, no attribute at all", 0, 0, false},
      // Without the attribute bit the listing's tag field is left over.
      {"stale tag without the reparse bit", kFile, 0xA000000C, false},
      // Tag 0 is no valid tag: Wine shows a Unix link so, to a file or a
      // folder, and a link it is.
      {"reparse bit, tag 0 (how Wine shows a link to a folder)",
       kDir | kReparse, 0, true},
      {"reparse bit, tag 0 (how Wine shows a link to a file)", kFile | kReparse,
       0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsLinkEntry(c.attributes, c.tag), c.link) << c.what;
    const std::uint32_t listed = ListedAttributes(c.attributes, c.tag);
    EXPECT_EQ(listed, c.link ? c.attributes | kAttrSystem : c.attributes)
        << c.what;
    // What the sweep's attribute test then sees.
    const bool sweep_may_delete = (listed & 0x1F) == 0;
    if (c.link) {
      EXPECT_FALSE(sweep_may_delete) << c.what;
    }
  }
}

}  // namespace
}  // namespace fsw
