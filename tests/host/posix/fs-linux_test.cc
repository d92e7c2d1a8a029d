// The Linux access ACL's attribute read as entries, and the shared rule
// over what it says: who but the owner, root and the job may write.
#include "host/posix/kernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "host/folder_trust.h"

namespace fsw {
namespace {

// An access ACL as the file system stores it: version 2, then per entry
// its tag, permission and id, little-endian.
struct RawEntry {
  std::uint16_t tag, perm;
  std::uint32_t id;
};
constexpr std::uint16_t kUserObj = 0x01, kNamedUser = 0x02, kGroupObj = 0x04,
                        kNamedGroup = 0x08, kMask = 0x10, kOtherEntry = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

std::string Acl(std::initializer_list<RawEntry> entries) {
  std::string out;
  auto put = [&](std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i)
      out += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  put(2, 4);
  for (const RawEntry& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return out;
}

// The ACL of a 0755 folder with one more entry and the mask, as setfacl
// writes it; 7 is rwx, 5 r-x.
std::string AclWith(RawEntry extra, std::uint16_t mask) {
  return Acl({{kUserObj, 7, kNoId},
              extra,
              {kGroupObj, 5, kNoId},
              {kMask, mask, kNoId},
              {kOtherEntry, 5, kNoId}});
}

struct WriteCase {
  const char* what;
  std::uint32_t mode;
  std::string acl;
  bool others;
};

TEST(OthersMayWrite, TheWriteBitsAndTheAccessAclOfAnyoneButOwnerRootAndJob) {
  constexpr std::uint32_t kOwner = 1000, kJob = 0, kAlice = 1001;
  const std::string base = Acl(
      {{kUserObj, 7, kNoId}, {kGroupObj, 5, kNoId}, {kOtherEntry, 5, kNoId}});
  const WriteCase cases[] = {
      {"0755, no ACL", 0755, "", false},
      {"0700, no ACL", 0700, "", false},
      {"group-writable 0775", 0775, "", true},
      {"set-group folder 2775", 02775, "", true},
      {"world-writable sticky 1777", 01777, "", true},
      {"other write alone 0757", 0757, "", true},
      {"sticky but private 1755", 01755, "", false},
      {"an ACL of the base entries only", 0755, base, false},
      {"a named user who may write", 0775, AclWith({kNamedUser, 7, kAlice}, 7),
       true},
      {"a named user whose write the mask takes away", 0755,
       AclWith({kNamedUser, 7, kAlice}, 5), false},
      {"a named user who may only read", 0755,
       AclWith({kNamedUser, 5, kAlice}, 7), false},
      {"the owner named", 0775, AclWith({kNamedUser, 7, kOwner}, 7), false},
      {"root named", 0775, AclWith({kNamedUser, 7, 0}, 7), false},
      {"a named group who may write", 0775, AclWith({kNamedGroup, 7, 50}, 7),
       true},
      {"a named group whose write the mask takes away", 0755,
       AclWith({kNamedGroup, 7, 50}, 5), false},
      {"the owning group's write under a mask that keeps it", 0775,
       Acl({{kUserObj, 7, kNoId},
            {kGroupObj, 7, kNoId},
            {kMask, 7, kNoId},
            {kOtherEntry, 5, kNoId}}),
       true},
      {"the owning group's write masked off", 0755,
       Acl({{kUserObj, 7, kNoId},
            {kGroupObj, 7, kNoId},
            {kMask, 5, kNoId},
            {kOtherEntry, 5, kNoId}}),
       false},
      {"other write in the ACL", 0755,
       Acl({{kUserObj, 7, kNoId},
            {kGroupObj, 5, kNoId},
            {kOtherEntry, 7, kNoId}}),
       true},
      {"other write in the mode with an ACL", 0757, base, true},
      // What cannot be read as an ACL is taken at its worst.
      {"a truncated ACL", 0755, base.substr(0, base.size() - 3), true},
      {"only a header", 0755, base.substr(0, 2), true},
      {"another version", 0755, "\x03" + base.substr(1), true},
      {"an unknown tag", 0755, AclWith({0x40, 0, 0}, 7), true},
  };
  for (const WriteCase& c : cases)
    EXPECT_EQ(OthersMayWrite(c.mode, ParseAccessAcl(c.acl), kOwner, kJob),
              c.others)
        << c.what;
  // The job's own user named is one of those the folder may trust.
  EXPECT_FALSE(
      OthersMayWrite(0775, ParseAccessAcl(AclWith({kNamedUser, 7, kAlice}, 7)),
                     kOwner, kAlice));
}

}  // namespace
}  // namespace fsw
