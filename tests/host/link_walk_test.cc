// The walk that follows links by their texts, over a table of a volume's
// folders and links: link texts of every form, chains of links, and hops
// through folders that others may add to; and the reading of a link's
// reparse data. Built into both hosts' tests.
#include "host/link_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/reparse_rule.h"

namespace fsw {
namespace {

// Drives WalkFollowingLinks over an in-memory volume, a sorted map from path to entry that
// TableSteps serves through the WalkSteps calls. Each walk case merges its own entries into one
// base volume. It then walks a folder path and checks three things: the status code, the reached
// path on success, and that the refusal words contain an expected piece. A second test logs every
// path the walk opens, to show the order of its hops. A third builds reparse buffers byte by byte
// and checks what ReadLinkTarget takes from them.
const EntryOwner kSystem{"S-1-5-18", true};
// The refusal words quote these owner texts, so the cases below spell them out in full.
const EntryOwner kAlice{"S-1-5-21-1-1001", false};
const EntryOwner kMallory{"S-1-5-21-1-1002", false};

// One entry of the table volume.
struct Entry {
  StepFound::Kind kind;
  EntryOwner owner;
  bool others_write = false;           // a folder others may add to
  std::wstring text = std::wstring();  // a link's
  // False for an absolute text such as "C:\data". The walk's cases pass it through to
  // StepFound::relative unchanged.
  bool relative = true;
  // False makes OpenStep report an owner it cannot read, which the case "a link whose owner cannot
  // be read" expects to be refused.
  bool owner_known = true;
};

// Text and relative mean nothing for a folder and are left at their empty defaults.
Entry Folder(EntryOwner owner, bool others_write = false) {
  return {StepFound::Kind::kFolder, owner, others_write, L"", true, true};
}
// A link's own entry never marks others_write. Whether a link stands in a shared folder comes from
// its folder's entry, through FolderRights.
Entry Link(EntryOwner owner, std::wstring text, bool relative = true) {
  return {StepFound::Kind::kLink, owner,    false,
          std::move(text),        relative, true};
}

// The volume: paths as the walk spells them, case and all.
class TableSteps final : public WalkSteps {
 public:
  explicit TableSteps(std::map<std::wstring, Entry> entries)
      : entries_(std::move(entries)) {}

  // Only a drive-letter root such as "C:\" counts, giving 3. Any other text gives 0, so
  // "Volume{1}\data" has no root this table can place.
  std::size_t RootLength(const std::wstring& path) override {
    return path.size() >= 3 && path[1] == L':' && path[2] == L'\\' ? 3 : 0;
  }
  // Each path is logged before the lookup, so misses appear in `opened` too. An absent path
  // answers NotThereStatus, and a found one fills every StepFound field from its entry.
  HostStatus OpenStep(const std::wstring& path, StepFound* found) override {
    opened.push_back(path);
    const auto it = entries_.find(path);
    if (it == entries_.end()) return NotThereStatus();
    const Entry& e = it->second;
    found->kind = e.kind;
    found->owner = e.owner;
    found->owner_known = e.owner_known;
    found->text = e.text;
    found->relative = e.relative;
    return {};
  }
  // Kind is not checked, so a link's or file's entry answers here as well. Only the owner and
  // others_write are copied.
  bool FolderRights(const std::wstring& path, WalkFolder* folder) override {
    const auto it = entries_.find(path);
    if (it == entries_.end()) return false;
    folder->owner = it->second.owner;
    folder->others_write = it->second.others_write;
    return true;
  }
  // Narrows each wide character to one byte, which holds for the ASCII paths these cases use.
  std::string Shown(const std::wstring& path) override {
    return std::string(path.begin(), path.end());
  }

  std::vector<std::wstring> opened;

 private:
  std::map<std::wstring, Entry> entries_;
};

// A volume where C:\ and C:\jobs are the system's, C:\drop is a shared drop
// folder and C:\home\alice is Alice's.
std::map<std::wstring, Entry> Volume(std::map<std::wstring, Entry> more) {
  // C:\drop is the one folder marked for others to write. Alice's and Mallory's homes are theirs,
  // and everything else belongs to the system.
  std::map<std::wstring, Entry> v = {
      {L"C:\\", Folder(kSystem)},
      {L"C:\\jobs", Folder(kSystem)},
      {L"C:\\data", Folder(kSystem)},
      {L"C:\\drop", Folder(kSystem, true)},
      {L"C:\\home", Folder(kSystem)},
      {L"C:\\home\\alice", Folder(kAlice)},
      {L"C:\\home\\alice\\logs", Folder(kAlice)},
      {L"C:\\home\\mallory", Folder(kMallory)},
      {L"C:\\file.txt", {StepFound::Kind::kOther, kSystem}},
  };
  // An entry in `more` with a path already in the base replaces the base entry.
  for (auto& [path, entry] : more) v[path] = entry;
  return v;
}

struct WalkCase {
  const char* what;
  std::map<std::wstring, Entry> more;
  std::wstring folder;
  std::wstring reached;  // empty: not entered
  int code;              // 0, kNotThere or kRefusedCode
  std::string why;       // part of the refusal's words
};

TEST(WalkFollowingLinks, EveryHopIsJudgedAndAnUnreadableLinkIsNeverFollowed) {
  // Stands in C:\jobs, a system folder no one else may write, so only the link's own text decides
  // each case built on it.
  const std::wstring lnk = L"C:\\jobs\\lnk";
  const WalkCase cases[] = {
      {"a path without links",
       {},
       L"C:\\home\\alice\\logs",
       L"C:\\home\\alice\\logs",
       0,
       ""},
      {"a missing folder", {}, L"C:\\jobs\\none", L"", kNotThere, ""},
      {"a file in the folder's place", {}, L"C:\\file.txt", L"", kNotThere, ""},
      {"the system's junction to the system's folder",
       {{lnk, Link(kSystem, L"C:\\data", false)}},
       lnk,
       L"C:\\data",
       0,
       ""},
      {"a relative link climbing out of its folder",
       {{lnk, Link(kSystem, L"..\\data")}},
       lnk,
       L"C:\\data",
       0,
       ""},
      {"a link's text rooted on its own volume",
       {{lnk, Link(kSystem, L"\\data")}},
       lnk,
       L"C:\\data",
       0,
       ""},
      {"components after the link are walked from where it leads",
       {{L"C:\\jobs\\home", Link(kSystem, L"C:\\home", false)}},
       L"C:\\jobs\\home\\alice\\logs",
       L"C:\\home\\alice\\logs",
       0,
       ""},
      {"a link whose text the host will not give (a Unix link under Wine)",
       {{lnk,
         {StepFound::Kind::kOpaqueLink, kSystem, false, L"", true, false}}},
       lnk,
       L"",
       kRefusedCode,
       "link C:\\jobs\\lnk gives no target the walk can read"},
      {"the system's link to a link in a drop folder (a chain)",
       {{lnk, Link(kSystem, L"C:\\drop\\evil", false)},
        {L"C:\\drop\\evil", Link(kMallory, L"C:\\home\\alice", false)}},
       lnk,
       L"",
       kRefusedCode,
       "link C:\\drop\\evil stands in a folder that others may write"},
      {"a relative chain into a drop folder",
       {{lnk, Link(kSystem, L"..\\drop\\evil")},
        {L"C:\\drop\\evil", Link(kSystem, L"..\\data")}},
       lnk,
       L"",
       kRefusedCode,
       "link C:\\drop\\evil stands in a folder that others may write"},
      {"the system's own link in a drop folder, reached directly",
       {{L"C:\\drop\\lnk", Link(kSystem, L"C:\\data", false)}},
       L"C:\\drop\\lnk",
       L"",
       kRefusedCode,
       "stands in a folder that others may write"},
      {"a chain of links whose every hop is safe",
       {{lnk, Link(kSystem, L"C:\\jobs\\second", false)},
        {L"C:\\jobs\\second", Link(kSystem, L"..\\home\\alice")}},
       lnk,
       L"C:\\home\\alice",
       0,
       ""},
      {"Alice's link in her own folder to her own folder",
       {{L"C:\\home\\alice\\l", Link(kAlice, L"logs")}},
       L"C:\\home\\alice\\l",
       L"C:\\home\\alice\\logs",
       0,
       ""},
      {"Alice's link climbing to the system's folder",
       {{L"C:\\home\\alice\\l", Link(kAlice, L"..\\..\\data")}},
       L"C:\\home\\alice\\l",
       L"",
       kRefusedCode,
       "link C:\\home\\alice\\l of S-1-5-21-1-1001 leads to a folder of "
       "S-1-5-18"},
      {"Alice's absolute link: its first step is the root",
       {{L"C:\\home\\alice\\l", Link(kAlice, L"C:\\home\\alice\\logs", false)}},
       L"C:\\home\\alice\\l",
       L"",
       kRefusedCode,
       "leads to a folder of S-1-5-18"},
      {"Mallory's link in Alice's folder",
       {{L"C:\\home\\alice\\l", Link(kMallory, L"logs")}},
       L"C:\\home\\alice\\l",
       L"",
       kRefusedCode,
       "link C:\\home\\alice\\l of S-1-5-21-1-1002 stands in a folder of "
       "S-1-5-21-1-1001"},
      {"Alice's link to Mallory's link",
       {{L"C:\\home\\alice\\l", Link(kAlice, L"m")},
        {L"C:\\home\\alice\\m", Link(kMallory, L"logs")}},
       L"C:\\home\\alice\\l",
       L"",
       kRefusedCode,
       "leads to a link of S-1-5-21-1-1002"},
      {"a link whose owner cannot be read",
       {{lnk,
         {StepFound::Kind::kLink, kSystem, false, L"..\\data", true, false}}},
       lnk,
       L"",
       kRefusedCode,
       "the owners around link C:\\jobs\\lnk cannot be read"},
      {"an absolute text the walk cannot place",
       {{lnk, Link(kSystem, L"Volume{1}\\data", false)}},
       lnk,
       L"",
       kRefusedCode,
       "gives no target the walk can read"},
      {"a link to itself",
       {{lnk, Link(kSystem, L"lnk")}},
       lnk,
       L"",
       kRefusedCode,
       "more than 40 links"},
      {"a link to a missing folder",
       {{lnk, Link(kSystem, L"gone")}},
       lnk,
       L"",
       kNotThere,
       ""},
  };
  // A fresh TableSteps per case keeps one case's entries and opened log out of the next.
  for (const WalkCase& c : cases) {
    TableSteps steps(Volume(c.more));
    std::wstring reached;
    const HostStatus status = WalkFollowingLinks(steps, c.folder, &reached);
    EXPECT_EQ(status.code, c.code) << c.what << ": " << status.why;
    // The reached path is compared only on success. Both sides are narrowed so gtest can print
    // them.
    if (c.code == 0) {
      EXPECT_EQ(std::string(reached.begin(), reached.end()),
                std::string(c.reached.begin(), c.reached.end()))
          << c.what;
    }
    // An empty expected piece is found at position 0 of any text, so cases with "" pass this check
    // whatever the words.
    EXPECT_NE(status.why.find(c.why), std::string::npos)
        << c.what << ": " << status.why;
  }
}

// The walk never asks the host to follow a link: each link was opened as
// itself, and what it leads to by the path its text gives.
TEST(WalkFollowingLinks, OpensEachHopByItsOwnPath) {
  // Two hops: an absolute link to another link, whose relative text climbs out of C:\jobs.
  TableSteps steps(
      Volume({{L"C:\\jobs\\lnk", Link(kSystem, L"C:\\jobs\\second", false)},
              {L"C:\\jobs\\second", Link(kSystem, L"..\\data")}}));
  std::wstring reached;
  // Asserted, since the order of opens means nothing if the walk failed.
  ASSERT_TRUE(WalkFollowingLinks(steps, L"C:\\jobs\\lnk", &reached).Done());
  // The second link stands in C:\jobs, so its "..\data" climbs from there.
  const std::vector<std::wstring> expected = {
      L"C:\\",     L"C:\\jobs",         L"C:\\jobs\\lnk", L"C:\\",
      L"C:\\jobs", L"C:\\jobs\\second", L"C:\\",          L"C:\\data"};
  // Every hop restarts at the root. The first link is opened as itself. Its absolute text is
  // walked again from "C:\" to reach "second". Then "..\data", taken from C:\jobs, becomes C:\data
  // and is walked from "C:\" once more.
  EXPECT_EQ(steps.opened, expected);
}

// The system's buffer of a link's reparse data, little-endian.
std::string ReparseData(std::uint32_t tag, const std::u16string& substitute,
                        const std::u16string& print, std::uint32_t flags) {
  std::string out;
  // Appends the low `width` bytes of v, lowest first.
  auto put = [&out](std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i)
      out += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  // A symbolic link's header carries a 4-byte flags field that a junction's lacks, hence 12
  // against 8 bytes before the names.
  const bool symlink = tag == kTagSymbolicLink;
  std::string names;
  // Substitute name first, print name right after, as UTF-16LE bytes with no terminators.
  for (char16_t c : substitute + print) {
    names += static_cast<char>(c & 0xFF);
    names += static_cast<char>(c >> 8);
  }
  const std::size_t length = (symlink ? 12 : 8) + names.size();
  put(tag, 4);
  put(static_cast<std::uint32_t>(length), 2);
  // Reserved field, then the substitute name's offset, which is 0 because it opens the names.
  put(0, 2);
  put(0, 2);
  put(static_cast<std::uint32_t>(substitute.size() * 2), 2);
  // Print name's offset equals the substitute's byte length, since it follows directly.
  put(static_cast<std::uint32_t>(substitute.size() * 2), 2);
  put(static_cast<std::uint32_t>(print.size() * 2), 2);
  if (symlink) put(flags, 4);
  return out + names;
}

TEST(ReadLinkTarget, TakesTheSubstituteNameOfJunctionsAndSymbolicLinks) {
  struct Case {
    const char* what;
    std::string data;
    bool read;
    std::wstring path;
    bool relative;
  } cases[] = {
      {"junction to a drive's folder",
       ReparseData(kTagMountPoint, u"\\??\\C:\\data", u"C:\\data", 0), true,
       L"C:\\data", false},
      {"absolute symbolic link",
       ReparseData(kTagSymbolicLink, u"\\??\\D:\\x\\y", u"D:\\x\\y", 0), true,
       L"D:\\x\\y", false},
      {"symbolic link to a share",
       ReparseData(kTagSymbolicLink, u"\\??\\UNC\\srv\\share\\d",
                   u"\\\\srv\\share\\d", 0),
       true, L"\\\\srv\\share\\d", false},
      {"relative symbolic link",
       ReparseData(kTagSymbolicLink, u"..\\data", u"..\\data", 1), true,
       L"..\\data", true},
      {"the print name is not what the system follows",
       ReparseData(kTagMountPoint, u"\\??\\C:\\real", u"C:\\shown", 0), true,
       L"C:\\real", false},
      {"a volume named by its GUID",
       ReparseData(kTagMountPoint, u"\\??\\Volume{0a1b}\\", u"", 0), false, L"",
       false},
      {"an absolute name outside the devices' namespace",
       ReparseData(kTagSymbolicLink, u"C:\\data", u"C:\\data", 0), false, L"",
       false},
      {"an empty name", ReparseData(kTagSymbolicLink, u"", u"", 1), false, L"",
       false},
      {"another tag (a WSL link)", ReparseData(0xA000001D, u"x", u"x", 0),
       false, L"", false},
      {"data cut short",
       ReparseData(kTagMountPoint, u"\\??\\C:\\data", u"", 0).substr(0, 20),
       false, L"", false},
      {"no data", std::string(), false, L"", false},
  };
  // In the cut-short case, a junction's header is 16 bytes, so the 20 bytes kept hold only 4 of
  // its substitute name's 22.
  for (const Case& c : cases) {
    LinkTarget target;
    ASSERT_EQ(ReadLinkTarget(c.data, &target), c.read) << c.what;
    // Path and relative are compared only for buffers ReadLinkTarget accepts.
    if (!c.read) continue;
    EXPECT_TRUE(target.path == c.path) << c.what;
    EXPECT_EQ(target.relative, c.relative) << c.what;
  }
}

}  // namespace
}  // namespace fsw
