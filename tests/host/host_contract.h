// The contract of the host seam (host/host.h), clause by clause, as one
// typed suite that every host is instantiated for: the POSIX host on real
// files, the Win32 host under Wine, and the in-memory fake. A new host is
// written against this suite.
//
// A rig type stands for one host in a scratch folder of its own, which is
// the host's current directory when a case starts:
//   FileSystem& fs();  LogFile& log();  LogFile& second_log();
//     (second_log: another run's log in the same folder; null where the
//     host has no second one)
//   void MakeFile(name, bytes);  void MakeDir(name);
//   bool Has(name);  std::string Content(name);   (names in the folder)
//   void MakeOld(name);   dates the file 1975, before any packed time
//   std::unique_ptr<Holder> HoldForWriting(name);   another writer of it
//   static constexpr char kSeparator;   how the host joins a path
//   std::string Absolute(name);   the folder's absolute path joined to name
//   bool MakeOpenDir(name);   a folder others may add entries to, not
//     sticky; false where the rig cannot make one on its host
//   static constexpr bool kNamesOpenSteps;   whether OpenStepTo looks
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace fsw::host_contract {

// What holds a file for writing while it lives.
class Holder {
 public:
  virtual ~Holder() = default;
};

template <typename Rig>
class HostContract : public ::testing::Test {
 protected:
  FileSystem& fs() { return rig_.fs(); }
  LogFile& log() { return rig_.log(); }

  // The names a listing hands out, in its order, with each one's entry;
  // the listing's end status in `end`.
  std::vector<DirEntry> Drain(const Text& folder, bool with_times,
                              HostStatus* end) {
    std::unique_ptr<DirListing> listing;
    std::vector<DirEntry> entries;
    *end = fs().OpenListing(folder, with_times, &listing);
    if (!end->Done()) return entries;
    EXPECT_NE(listing, nullptr);
    while (const DirEntry* e = listing->Next(end)) entries.push_back(*e);
    return entries;
  }
  static std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
    std::vector<std::string> names;
    for (const DirEntry& e : entries) names.push_back(e.Name);
    std::sort(names.begin(), names.end());
    return names;
  }
  void OpenLog(const Text& name) {
    LogTarget target;
    ASSERT_TRUE(log().Open(name, &target).Done()) << name;
  }

  Rig rig_;
};

TYPED_TEST_SUITE_P(HostContract);

// FileExists: an existing file, whatever its time, and nothing else; the
// predicate never fails, a name it cannot look at reads as false.
TYPED_TEST_P(HostContract, FileExistsIsTrueForFilesOnly) {
  this->rig_.MakeFile("plain.txt", "x");
  this->rig_.MakeFile("old.txt", "x");
  this->rig_.MakeOld("old.txt");
  this->rig_.MakeDir("folder");
  EXPECT_TRUE(this->fs().FileExists("plain.txt"));
  EXPECT_TRUE(this->fs().FileExists("old.txt"));
  EXPECT_TRUE(this->fs().FileExists(this->rig_.Absolute("plain.txt")));
  EXPECT_FALSE(this->fs().FileExists("folder"));
  EXPECT_FALSE(this->fs().FileExists("missing.txt"));
  EXPECT_FALSE(this->fs().FileExists(""));
  EXPECT_FALSE(this->fs().FileExists(std::string("plain.txt\0x", 11)));
}

// ReadWholeFile: every byte when done, nothing unless done; kNotThere for
// a missing file; kHeldCode with its words while another writer has it.
TYPED_TEST_P(HostContract, ReadWholeFileReadsAllOrNothing) {
  const std::string bytes("[Folder]\r\nFolderName=\0x\xFF", 24);
  this->rig_.MakeFile("night.ini", bytes);
  Text read = "stale";
  EXPECT_TRUE(this->fs().ReadWholeFile("night.ini", &read).Done());
  EXPECT_EQ(read, bytes);

  read = "stale";
  EXPECT_TRUE(this->fs().ReadWholeFile("missing.ini", &read).NotThere());
  EXPECT_EQ(read, "");

  {
    const auto writer = this->rig_.HoldForWriting("night.ini");
    read = "stale";
    const HostStatus held = this->fs().ReadWholeFile("night.ini", &read);
    EXPECT_EQ(held.code, kHeldCode);
    EXPECT_EQ(held.why, kOpenForWriting);
    EXPECT_EQ(read, "");
  }
  EXPECT_TRUE(this->fs().ReadWholeFile("night.ini", &read).Done());
}

// ChangeDirectory: relative names then mean the folder entered; a folder
// that is not there (missing, a file in its place) is kNotThere and leaves
// the current directory as it was.
TYPED_TEST_P(HostContract, ChangeDirectoryEntersOrStays) {
  this->rig_.MakeDir("sub");
  this->rig_.MakeFile("sub/inner.txt", "");
  this->rig_.MakeFile("outer.txt", "");
  for (const char* absent : {"missing", "outer.txt", "missing/deeper"}) {
    EXPECT_TRUE(this->fs().ChangeDirectory(absent).NotThere()) << absent;
    EXPECT_TRUE(this->fs().FileExists("outer.txt")) << absent;
  }
  ASSERT_TRUE(this->fs().ChangeDirectory("sub").Done());
  EXPECT_TRUE(this->fs().FileExists("inner.txt"));
  EXPECT_FALSE(this->fs().FileExists("outer.txt"));
  ASSERT_TRUE(this->fs().ChangeDirectory(this->rig_.Absolute("")).Done());
  EXPECT_TRUE(this->fs().FileExists("outer.txt"));
}

// OpenListing and Next: every entry once, "." and ".." included; a file's
// size with times; the end is done and stays so; the status is written
// only with the null that ends the listing.
TYPED_TEST_P(HostContract, AListingHandsOutEveryEntryOnce) {
  this->rig_.MakeFile("a.txt", "12345");
  this->rig_.MakeFile(".hidden", "");
  this->rig_.MakeDir("sub");
  this->rig_.MakeFile("sub/b.txt", "");
  const std::vector<std::string> here = {".", "..", ".hidden", "a.txt", "sub"};
  for (bool with_times : {true, false}) {
    SCOPED_TRACE(with_times ? "with times" : "names only");
    std::unique_ptr<DirListing> listing;
    ASSERT_TRUE(this->fs().OpenListing("", with_times, &listing).Done());
    ASSERT_NE(listing, nullptr);
    std::vector<DirEntry> entries;
    HostStatus status{77, "untouched"};
    while (const DirEntry* e = listing->Next(&status)) {
      EXPECT_EQ(status.code, 77) << "written beside " << e->Name;
      entries.push_back(*e);
    }
    EXPECT_TRUE(status.Done());
    status = {77, "untouched"};
    EXPECT_EQ(listing->Next(&status), nullptr);
    EXPECT_TRUE(status.Done());
    EXPECT_EQ(this->Names(entries), here);
    for (const DirEntry& e : entries) {
      const bool folder = e.Name == "." || e.Name == ".." || e.Name == "sub";
      EXPECT_EQ((e.Attributes & kAttrDirectory) != 0, folder) << e.Name;
      if (with_times && e.Name == "a.txt") {
        EXPECT_EQ(e.Size, 5u);
      }
    }
  }
  HostStatus end;
  EXPECT_EQ(this->Names(this->Drain("sub", false, &end)),
            (std::vector<std::string>{".", "..", "b.txt"}));
  EXPECT_TRUE(end.Done());
}

// A folder that is not there holds nothing to list: kNotThere, and no
// listing.
TYPED_TEST_P(HostContract, NoListingOfWhatIsNoFolder) {
  this->rig_.MakeFile("file.txt", "");
  for (const std::string& absent :
       {std::string("missing"), std::string("file.txt"),
        std::string("sub\0x", 5)}) {
    std::unique_ptr<DirListing> listing;
    EXPECT_TRUE(this->fs().OpenListing(absent, true, &listing).NotThere())
        << absent;
    EXPECT_EQ(listing, nullptr) << absent;
  }
}

// RemoveFile: the plain file goes; one gone already is kNotThere; a folder
// at the name is a failure with words, and stays.
TYPED_TEST_P(HostContract, RemoveFileDeletesPlainFilesOnly) {
  this->rig_.MakeFile("old.tmp", "x");
  this->rig_.MakeDir("folder");
  EXPECT_TRUE(this->fs().WouldDelete("old.tmp"));
  EXPECT_TRUE(this->rig_.Has("old.tmp"));
  EXPECT_TRUE(this->fs().RemoveFile("old.tmp").Done());
  EXPECT_FALSE(this->rig_.Has("old.tmp"));
  EXPECT_TRUE(this->fs().RemoveFile("old.tmp").NotThere());
  EXPECT_FALSE(this->fs().WouldDelete("old.tmp"));

  EXPECT_FALSE(this->fs().WouldDelete("folder"));
  const HostStatus folder = this->fs().RemoveFile("folder");
  EXPECT_TRUE(folder.Failed());
  EXPECT_NE(folder.why, "");
  EXPECT_TRUE(this->rig_.Has("folder"));
}

// The file the log has open is never deleted, and its deletion is
// kNotThere with no words, whatever was called before it: no listing, a
// listing open or drained, with or without times, of this folder or of
// another, a dot name, a log opened after the listing, a folder left and
// entered again. Closed, it is a file like any other.
TYPED_TEST_P(HostContract, TheOpenLogIsNeverDeleted) {
  struct Case {
    const char* label;
    const char* log;
    int steps;  // -1: no listing; else Next calls before the deletion
    bool with_times;
    const char* listed;  // the folder listed
    bool log_after_listing;
    bool left_and_back;
  } const kCases[] = {
      {"no listing", "night.log", -1, true, "", false, false},
      {"listing opened", "night.log", 0, true, "", false, false},
      {"listing begun", "night.log", 1, true, "", false, false},
      {"listing drained", "night.log", 1000, true, "", false, false},
      {"names only, drained", "night.log", 1000, false, "", false, false},
      {"dot name, drained", ".night.log", 1000, true, "", false, false},
      {"dot name, no listing", ".night.log", -1, true, "", false, false},
      {"another folder listed", "night.log", 1000, true, "sub", false, false},
      {"log opened after the listing", "night.log", 1000, true, "", true,
       false},
      {"folder left and entered again", "night.log", 1000, true, "", false,
       true},
  };
  this->rig_.MakeDir("sub");
  this->rig_.MakeFile("sub/x.txt", "");
  this->rig_.MakeFile("other.tmp", "");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    if (!c.log_after_listing) this->OpenLog(c.log);
    std::unique_ptr<DirListing> listing;
    if (c.steps >= 0) {
      ASSERT_TRUE(
          this->fs().OpenListing(c.listed, c.with_times, &listing).Done());
      HostStatus status;
      for (int i = 0; i < c.steps && listing->Next(&status) != nullptr; ++i) {
      }
    }
    if (c.log_after_listing) this->OpenLog(c.log);
    if (c.left_and_back) {
      ASSERT_TRUE(this->fs().ChangeDirectory("sub").Done());
      ASSERT_TRUE(this->fs().ChangeDirectory(this->rig_.Absolute("")).Done());
    }
    EXPECT_FALSE(this->fs().WouldDelete(c.log));
    const HostStatus spared = this->fs().RemoveFile(c.log);
    EXPECT_TRUE(spared.NotThere()) << spared.code << " " << spared.why;
    EXPECT_EQ(spared.why, "");
    EXPECT_TRUE(this->rig_.Has(c.log));
    // The host's other checks are untouched by it.
    this->rig_.MakeFile("other.tmp", "");
    EXPECT_TRUE(this->fs().RemoveFile("other.tmp").Done());
    listing.reset();
    ASSERT_TRUE(this->log().Close().Done());
    EXPECT_TRUE(this->fs().WouldDelete(c.log));
    const HostStatus closed = this->fs().RemoveFile(c.log);
    EXPECT_TRUE(closed.Done()) << closed.code << " " << closed.why;
    EXPECT_FALSE(this->rig_.Has(c.log));
  }
}

// ResolvedPath: absolute, from the current directory, lexically.
TYPED_TEST_P(HostContract, ResolvedPathIsFromTheCurrentDirectory) {
  this->rig_.MakeDir("sub");
  const std::string inside =
      this->rig_.Absolute("sub") + TypeParam::kSeparator + "f.txt";
  EXPECT_EQ(this->fs().ResolvedPath(inside), inside);
  EXPECT_EQ(this->fs().ResolvedPath("sub"), this->rig_.Absolute("sub"));
  ASSERT_TRUE(this->fs().ChangeDirectory("sub").Done());
  EXPECT_EQ(this->fs().ResolvedPath("f.txt"), inside);
  EXPECT_FALSE(this->rig_.Has("sub/f.txt"));  // nothing looked at or made
}

// The log: made anew, an existing file emptied; written whole; other
// runs kept out while it is open; every call done or failed, never
// kNotThere.
TYPED_TEST_P(HostContract, TheLogIsMadeAnewAndKeptFromOtherRuns) {
  this->rig_.MakeFile("night.log", "the last run's lines");
  LogTarget target;
  target.char_device = true;
  ASSERT_TRUE(this->log().Open("night.log", &target).Done());
  EXPECT_FALSE(target.char_device);
  if (LogFile* other = this->rig_.second_log()) {
    LogTarget other_target;
    const HostStatus held = other->Open("night.log", &other_target);
    EXPECT_EQ(held.code, kHeldCode) << held.why;
  }
  const std::string line = "Start of night <3/8/24 1:00:00 am>\r\n";
  EXPECT_TRUE(this->log().Write(line.data(), line.size()).Done());
  EXPECT_TRUE(this->log().Close().Done());
  EXPECT_EQ(this->rig_.Content("night.log"), line);

  for (const HostStatus& closed :
       {this->log().Write(line.data(), line.size()), this->log().Close()})
    EXPECT_TRUE(closed.Failed()) << closed.code;
  target.char_device = true;
  const HostStatus nowhere = this->log().Open("missing/night.log", &target);
  EXPECT_TRUE(nowhere.Failed()) << nowhere.code;
  EXPECT_NE(nowhere.why, "");
  EXPECT_FALSE(target.char_device);
}

// MeasureFolder: the room of the current directory's file system, and
// whether others may write the folder: not the job's own, but one open to
// everyone.
TYPED_TEST_P(HostContract, MeasureFolderSaysTheRoomAndWhoMayWrite) {
  FolderRoom room;
  ASSERT_TRUE(this->fs().MeasureFolder(&room).Done());
  EXPECT_GT(room.free_bytes, 0u);
  EXPECT_FALSE(room.others_write);
  if (!this->rig_.MakeOpenDir("shared")) return;
  ASSERT_TRUE(this->fs().ChangeDirectory("shared").Done());
  room = FolderRoom{};
  room.others_write = false;
  ASSERT_TRUE(this->fs().MeasureFolder(&room).Done());
  EXPECT_TRUE(room.others_write);
}

// OpenStepTo: the first folder on the way that others may write, the
// folder itself not counted; empty when there is none, and always on a
// host that does not look.
TYPED_TEST_P(HostContract, OpenStepToNamesTheFirstOpenFolderOnTheWay) {
  this->rig_.MakeDir("sub");
  const char sep = TypeParam::kSeparator;
  EXPECT_EQ(this->fs().OpenStepTo(this->rig_.Absolute("sub")), "");
  const bool open = this->rig_.MakeOpenDir("shared");
  this->rig_.MakeDir("shared/inner");
  EXPECT_EQ(this->fs().OpenStepTo(this->rig_.Absolute("shared")), "");
  EXPECT_EQ(
      this->fs().OpenStepTo(this->rig_.Absolute("shared") + sep + "inner"),
      open && TypeParam::kNamesOpenSteps ? this->rig_.Absolute("shared") : "");
}

// ReplaceFileIn: the bytes whole under the name in a folder of the job's
// own, an older file of the name replaced, no temporary name left behind;
// nothing done in a folder that is not there, and a folder others may
// write refused with the reason.
TYPED_TEST_P(HostContract, ReplaceFileInPutsTheFileInPlaceWhole) {
  this->rig_.MakeDir("records");
  const std::string folder = this->rig_.Absolute("records");
  const std::string first("runs 1\n\0\xff", 9);
  EXPECT_TRUE(this->fs().ReplaceFileIn(folder, "night.prom", first).Done());
  EXPECT_EQ(this->rig_.Content("records/night.prom"), first);
  const std::string second = "runs 2\n";
  EXPECT_TRUE(this->fs().ReplaceFileIn(folder, "night.prom", second).Done());
  EXPECT_EQ(this->rig_.Content("records/night.prom"), second);
  ASSERT_TRUE(this->fs().ChangeDirectory(this->rig_.Absolute("")).Done());
  HostStatus end;
  EXPECT_EQ(this->Names(this->Drain("records", false, &end)),
            (std::vector<std::string>{".", "..", "night.prom"}));

  EXPECT_FALSE(
      this->fs()
          .ReplaceFileIn(this->rig_.Absolute("missing"), "night.prom", second)
          .Done());
  EXPECT_FALSE(this->rig_.Has("missing"));
  if (!this->rig_.MakeOpenDir("shared")) return;
  const HostStatus refused = this->fs().ReplaceFileIn(
      this->rig_.Absolute("shared"), "night.prom", second);
  EXPECT_EQ(refused.code, kRefusedCode);
  EXPECT_NE(refused.why, "");
  EXPECT_FALSE(this->rig_.Has("shared/night.prom"));
}

REGISTER_TYPED_TEST_SUITE_P(
    HostContract, FileExistsIsTrueForFilesOnly, ReadWholeFileReadsAllOrNothing,
    ChangeDirectoryEntersOrStays, AListingHandsOutEveryEntryOnce,
    NoListingOfWhatIsNoFolder, RemoveFileDeletesPlainFilesOnly,
    TheOpenLogIsNeverDeleted, ResolvedPathIsFromTheCurrentDirectory,
    TheLogIsMadeAnewAndKeptFromOtherRuns,
    MeasureFolderSaysTheRoomAndWhoMayWrite,
    OpenStepToNamesTheFirstOpenFolderOnTheWay,
    ReplaceFileInPutsTheFileInPlaceWhole);

}  // namespace fsw::host_contract
