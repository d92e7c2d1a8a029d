// Tests of the Win32 host, run under Wine: the packing of file times, names
// between the code page and wide text, the listing's attribute word and sizes,
// deletion of the listed entry as itself, the walk's held handles, long paths,
// the share modes of the settings read and the log, and which existing log may
// be emptied.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/calendar.h"
#include "host/win32/system-win32.h"
#include "host/win32/win32_calls.h"
#include "host/win32/win32_names.h"
#include "run/job_name.h"
#include "sweep/mask.h"
#include "sweep/mask_set.h"
#include "lib/code_pages.h"
#include "host/list_each.h"

namespace fsw {
namespace {

CodePage Cp932() { return ShiftJis(); }

// Ticks of a UTC instant given as seconds since 1970.
std::uint64_t Ticks(std::int64_t unix_seconds, std::uint64_t extra_ticks = 0) {
  return static_cast<std::uint64_t>(unix_seconds + 11644473600) * 10000000 +
         extra_ticks;
}

// The test runs with TZ=UTC, so the local time is the UTC one.
TEST(PackedFileTime, RoundsUpAndClamps) {
  const std::int64_t at = DaysSinceEpoch(2024, 2, 29) * 86400;
  EXPECT_EQ(PackedFileTime(Ticks(at)), PackDosFields(2024, 2, 29, 0, 0, 0));
  EXPECT_EQ(PackedFileTime(Ticks(at, 1)), PackDosFields(2024, 2, 29, 0, 0, 2));
  EXPECT_EQ(PackedFileTime(Ticks(at + 1)), PackDosFields(2024, 2, 29, 0, 0, 2));
  EXPECT_EQ(PackedFileTime(Ticks(at - 1)), PackDosFields(2024, 2, 29, 0, 0, 0));
  EXPECT_EQ(PackedFileTime(0), PackDosFields(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(PackedFileTime(~std::uint64_t{0} >> 1),
            PackDosFields(2107, 12, 31, 23, 59, 58));
}

// Past the last packable moment a file time packs as that moment and is
// told apart, so the sweep leaves it; the moment itself and earlier are not.
TEST(PastPackedFileTime, OnlyAfterTheLastPackableMoment) {
  const std::int64_t last = DaysSinceEpoch(2107, 12, 31) * 86400 + 86398;
  EXPECT_FALSE(PastPackedFileTime(Ticks(last)));
  EXPECT_TRUE(PastPackedFileTime(Ticks(last, 1)));
  EXPECT_TRUE(PastPackedFileTime(Ticks(DaysSinceEpoch(2110, 6, 1) * 86400)));
  EXPECT_TRUE(PastPackedFileTime(~std::uint64_t{0} >> 1));
  EXPECT_FALSE(PastPackedFileTime(Ticks(DaysSinceEpoch(2024, 2, 29) * 86400)));
  EXPECT_FALSE(PastPackedFileTime(0));
}

// Win32 errors on the log's code table: the causes the table names keep
// Windows' own numbers, a sharing violation is a held file, and an error
// whose number is a code of another meaning there moves off it.
TEST(Win32ErrorCode, MapsOntoTheLogsTable) {
  struct Case {
    unsigned long error;
    int code;
  } const kCases[] = {
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_SHARING_VIOLATION, kHeldCode},
      {ERROR_DISK_FULL, 112},
      {ERROR_TOO_MANY_SEMAPHORES, 10100},
      {ERROR_EXCL_SEM_ALREADY_OWNED, 10101},
      {ERROR_SEM_USER_LIMIT, 10106},
      {0, 10000},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ErrorStatus(c.error).code, c.code) << c.error;
  }
  EXPECT_EQ(ErrorStatus(ERROR_ACCESS_DENIED).why, "Access denied");
}

// A name's bytes mean other characters on each code page: under 932 the
// second byte 0x5C of 表, ソ, 十 and 能 is part of the character, under 1252
// a backslash. The host works on the wide text, where that cannot happen.
TEST(Win32Names, SecondBytesOf0x5CAreNoSeparatorsUnder932) {
  struct Case {
    const char* bytes;
    bool bare_932, bare_1252;
  } const kCases[] = {
      {"\x95\x5C.txt", true, false},  // 表.txt
      {"\x83\x5C.txt", true, false},  // ソ.txt
      {"\x8F\x5C.log", true, false},  // 十.log
      {"\x94\x5C", true, false},      // 能
      {"plain.txt", true, true},     {"a\\b", false, false},
      {"c:d", false, false},         {"..", false, false},
      {"e*f", false, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(IsBareName(WideFromAnsi(c.bytes, 932)), c.bare_932) << c.bytes;
    EXPECT_EQ(IsBareName(WideFromAnsi(c.bytes, 1252)), c.bare_1252) << c.bytes;
  }
  // C:\jobs\表.ini: the job named 表 under 932; under 1252 the bytes end in
  // "\.ini", which leaves no name.
  const Text arg = "C:\\jobs\\\x95\x5C.ini";
  EXPECT_EQ(WideFromAnsi(arg, 932), L"C:\\jobs\\\u8868.ini");
  EXPECT_EQ(WideFromAnsi(arg, 1252), L"C:\\jobs\\\u2022\\.ini");
  EXPECT_EQ(NameCut(arg, Cp932()), "\x95\x5C");
  EXPECT_EQ(NameCut(arg, CodePage{}), "");
}

// Without best fit: a character the code page cannot spell reads '?',
// never a look-alike that another file's name may hold.
TEST(Win32Names, NamesAreHandedOverWithoutBestFit) {
  struct Case {
    const wchar_t* wide;
    unsigned cp;
    const char* ansi;
    bool exact;
  } const kCases[] = {
      {L"\u0100b.txt", 1252, "?b.txt", false},  // Āb.txt, not Ab.txt
      {L"\uFF3Az.txt", 1252, "?z.txt", false},  // Ｚz.txt, not Zz.txt
      {L"\uFF0Ecfg", 1252, "?cfg", false},      // ．cfg, not .cfg
      {L"r\u00E9sum\u00E9.txt", 1252, "r\xE9sum\xE9.txt", true},
      {L"r\u00E9sum\u00E9.txt", 932, "r?sum?.txt", false},
      {L"\u8868.txt", 932, "\x95\x5C.txt", true},  // 表.txt
      // One character is one '?', whatever its UTF-16 length: a pair, a
      // lone half of one (which no conversion spells), pairs side by side.
      {L"\U0001F600.log", 932, "?.log", false},
      {L"\U0001F600.log", 1252, "?.log", false},
      {L"\U0001F4CC_plan.txt", 1252, "?_plan.txt", false},
      {L"\U0001F600\U0001F600x.txt", 1252, "??x.txt", false},
      {L"\U0001F600\u00E9\U0001F600", 1252, "?\xE9?", false},
      {L"a\xD800"
       L"b",
       1252, "a?b", false},  // a lone high half
      {L"a\xDC00"
       L"b",
       932, "a?b", false},                   // a lone low half
      {L"\xDC00\xD800", 1252, "??", false},  // halves in the wrong order
      {L"\U0001F600.log", 65001, "\xF0\x9F\x98\x80.log",
       true},  // UTF-8 spells it
      {L"a\xD800.log", 65001, "a?.log", false},
  };
  for (const Case& c : kCases) {
    Text ansi;
    bool exact = !c.exact;
    ASSERT_TRUE(AnsiFromWide(c.wide, &ansi, c.cp, &exact));
    EXPECT_EQ(ansi, c.ansi);
    EXPECT_EQ(exact, c.exact) << c.ansi;
  }
}

TEST(Win32Names, AbsolutePathsInTheLongForm) {
  EXPECT_EQ(RootLength(L"C:\\a\\b"), 3u);
  EXPECT_EQ(RootLength(L"\\\\srv\\share\\a"), 12u);
  EXPECT_EQ(RootLength(L"\\\\?\\C:\\a"), 7u);
  EXPECT_EQ(RootLength(L"\\\\?\\UNC\\srv\\share\\a"), 18u);
  EXPECT_EQ(ExtendedPath(L"C:\\a"), L"\\\\?\\C:\\a");
  EXPECT_EQ(ExtendedPath(L"\\\\srv\\share\\a"), L"\\\\?\\UNC\\srv\\share\\a");
  EXPECT_EQ(ExtendedPath(L"\\\\?\\C:\\a"), L"\\\\?\\C:\\a");
  EXPECT_EQ(JoinPath(L"C:\\", L"x"), L"C:\\x");
  EXPECT_EQ(JoinPath(L"C:\\a", L"x"), L"C:\\a\\x");
  // The system's rules: "..", "/" and a trailing dot as the ANSI calls
  // would take them; relative names from the folder given.
  EXPECT_EQ(FullPathFrom(L"C:\\base", "sub/../t."), L"C:\\base\\t");
  EXPECT_EQ(FullPathFrom(L"C:\\base", "\\x"), L"C:\\x");
  EXPECT_EQ(FullPathFrom(L"C:\\base", "C:y"), L"C:\\base\\y");
  EXPECT_EQ(FullPathFrom(L"C:\\base", "D:\\z"), L"D:\\z");
  EXPECT_EQ(FullPathFrom(L"C:\\base", ""), L"C:\\base");
}

// On a 1252 system the masks fold accented letters as the host's own search
// does.
TEST(Win32Regional, MasksFoldLettersAsTheCodePageUpperCasesThem) {
  if (GetACP() != 1252) GTEST_SKIP() << "needs code page 1252";
  const CodePage cp = Win32Regional().LoadProfile().code_page;
  EXPECT_TRUE(
      MaskMatches("\xE9mile*", "\xC9mile.doc", cp));  // émile*, Émile.doc
  EXPECT_TRUE(
      MaskMatches("\x9Cuvre*", "\x8Cuvre.txt", cp));  // œuvre*, Œuvre.txt
  EXPECT_TRUE(MaskMatches("\x9F*", "\xFF.txt", cp));  // Ÿ*, ÿ.txt
  EXPECT_TRUE(SortMasks({"\xE6sop.*"}, cp).Matches("\xC6SOP.txt"));
  EXPECT_FALSE(MaskMatches("\xF7", "\xD7", cp));  // ÷ and ×
}

// A Windows host's paths, options and console lines: a backslash and a
// drive colon end a mask's folder part too, "/?" asks for the usage, lines
// end in CR LF, names match in any letter case, a code page's names show
// as they are, and the messages go out in code page 932.
TEST(Win32Regional, TheHostsConventionsAreWindowsOnes) {
  const HostProfile profile = Win32Regional().LoadProfile();
  EXPECT_EQ(profile.mask_folder_ends, "/\\:");
  EXPECT_TRUE(profile.slash_asks_help);
  EXPECT_EQ(profile.line_end, "\r\n");
  EXPECT_TRUE(profile.names_fold);
  EXPECT_FALSE(profile.shown.utf8);
  EXPECT_STREQ(profile.messages.out_of_memory, kCp932Messages.out_of_memory);
}

class Win32FolderTest : public ::testing::Test {
 protected:
  Win32FolderTest() {
    dir_ = std::filesystem::temp_directory_path() /
           ("fsw-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir_ / "sub");
    std::filesystem::current_path(dir_);
  }
  ~Win32FolderTest() override {
    std::filesystem::current_path(dir_.parent_path());
    for (const char* f : {"r.txt", "h.txt", "s.txt"})
      SetFileAttributesA((dir_ / f).string().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static void Write(const char* name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  std::filesystem::path dir_;
  Win32FileSystem fs_;
  LogTarget target_;  // what the last open of a log found
};

// Whether the walk entered `folder`; `why` takes what it said.
bool Entered(FileSystem& fs, const Text& folder, Text* why) {
  const HostStatus status = fs.ChangeDirectory(folder);
  *why = status.why;
  return status.Done();
}

TEST_F(Win32FolderTest, ListsTheRealAttributeWordAndPlainSizes) {
  Write("plain.txt", "12345");
  Write("r.txt", "");
  Write("h.txt", "");
  Write("s.txt", "");
  SetFileAttributesA("r.txt", FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA("h.txt", FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesA("s.txt", FILE_ATTRIBUTE_SYSTEM);
  std::map<std::string, DirEntry> seen;
  ASSERT_EQ(
      ListEach(fs_, "", true, [&](const DirEntry& e) { seen[e.Name] = e; }), 0);
  EXPECT_EQ(seen["r.txt"].Attributes & 0x1F, 0x01u);
  EXPECT_EQ(seen["h.txt"].Attributes & 0x1F, 0x02u);
  EXPECT_EQ(seen["s.txt"].Attributes & 0x1F, 0x04u);
  EXPECT_EQ(seen["sub"].Attributes & 0x1F, 0x10u);
  EXPECT_EQ(seen["plain.txt"].Attributes & 0x1F, 0u);
  EXPECT_EQ(seen["plain.txt"].Size, 5u);
  EXPECT_NE(seen["plain.txt"].PackedTime, 0u);
  EXPECT_EQ(ListEach(fs_, "nothere\\", false, [](const DirEntry&) {}),
            kNotThere);
  EXPECT_EQ(ListEach(fs_, "plain.txt\\", false, [](const DirEntry&) {}),
            kNotThere);
}

TEST_F(Win32FolderTest, ExistenceIsOfFilesOnly) {
  Write("night.ini", "x");
  EXPECT_TRUE(fs_.FileExists("night.ini"));
  EXPECT_TRUE(fs_.FileExists("NIGHT.INI"));
  EXPECT_FALSE(fs_.FileExists("sub"));
  EXPECT_FALSE(fs_.FileExists("*.ini"));
  EXPECT_FALSE(fs_.FileExists("missing.ini"));
  EXPECT_FALSE(fs_.FileExists(std::string("night.ini\0x", 11)));
}

TEST_F(Win32FolderTest, SettingsHeldForWritingCannotBeRead) {
  Write("night.ini", "[Folder]\r\n");
  Text bytes;
  EXPECT_EQ(fs_.ReadWholeFile("night.ini", &bytes).code, 0);
  EXPECT_EQ(bytes, "[Folder]\r\n");
  EXPECT_EQ(fs_.ReadWholeFile("gone.ini", &bytes).code, kNotThere);
  const HANDLE writer = CreateFileA(
      "night.ini", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fs_.ReadWholeFile("night.ini", &bytes).Failed());
  const HostStatus held = fs_.ReadWholeFile("night.ini", &bytes);
  EXPECT_TRUE(held.Failed());
  EXPECT_EQ(held.why, kOpenForWriting);
  CloseHandle(writer);
}

// A deletion that fails says why; one of a file gone already says nothing.
TEST_F(Win32FolderTest, AFailedDeletionSaysWhy) {
  Write("held.txt", "x");
  const HANDLE holder =
      CreateFileA("held.txt", GENERIC_READ, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  HostStatus status = fs_.RemoveFile("held.txt");
  EXPECT_FALSE(status.Done());
  EXPECT_FALSE(status.why.empty());
  CloseHandle(holder);
  status = fs_.RemoveFile("gone.txt");
  EXPECT_FALSE(status.Done());
  EXPECT_EQ(status.why, "");
  EXPECT_TRUE(fs_.RemoveFile("held.txt").Done());
}

TEST_F(Win32FolderTest, ResolvedPathFromTheFolderEntered) {
  Text why;
  ASSERT_TRUE(Entered(fs_, "sub", &why)) << why;
  const Text resolved = fs_.ResolvedPath("a\\b");
  EXPECT_EQ(resolved.substr(resolved.size() - 8), "\\sub\\a\\b") << resolved;
  EXPECT_EQ(fs_.ResolvedPath("C:\\x\\y"), "C:\\x\\y");
}

TEST_F(Win32FolderTest, OpenLogKeepsWritersAndDeletionAway) {
  Write("night.log", "old run");
  Win32LogFile log;
  ASSERT_EQ(log.Open("night.log", &target_).code, 0);
  Win32LogFile second;
  EXPECT_EQ(second.Open("night.log", &target_).code, ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(fs_.RemoveFile("night.log").Done());
  Text bytes;
  EXPECT_TRUE(fs_.ReadWholeFile("night.log", &bytes).Failed());
  const HANDLE reader =
      CreateFileA("night.log", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  EXPECT_EQ(log.Write("abc\r\n", 5).code, 0);
  EXPECT_EQ(log.Close().code, 0);
  EXPECT_EQ(fs_.ReadWholeFile("night.log", &bytes).code, 0);
  EXPECT_EQ(bytes, "abc\r\n");
  EXPECT_NE(log.Close().code, 0);
  EXPECT_TRUE(fs_.RemoveFile("night.log").Done());
}

TEST_F(Win32FolderTest, ReadOnlyLogIsRefusedUnchanged) {
  Write("r.txt", "keep");
  SetFileAttributesA("r.txt", FILE_ATTRIBUTE_READONLY);
  Win32LogFile log;
  EXPECT_EQ(log.Open("r.txt", &target_).code, ERROR_ACCESS_DENIED);
  Text bytes;
  fs_.ReadWholeFile("r.txt", &bytes);
  EXPECT_EQ(bytes, "keep");
}

// Emptying the log would empty every other name of the same file.
TEST_F(Win32FolderTest, AHardLinkedLogIsRefusedAndLeftAlone) {
  Write("precious", "keep me");
  ASSERT_TRUE(CreateHardLinkA("night.log", "precious", nullptr));
  Win32LogFile log;
  EXPECT_EQ(log.Open("night.log", &target_).code, ERROR_ACCESS_DENIED);
  EXPECT_NE(log.Write("x", 1).code, 0);
  Text bytes;
  EXPECT_EQ(fs_.ReadWholeFile("precious", &bytes).code, 0);
  EXPECT_EQ(bytes, "keep me");
  // The refused log is not left open: its other name can go at once.
  ASSERT_TRUE(DeleteFileA("precious"));
  // Once the other name is gone the log is the job's own again, emptied.
  ASSERT_EQ(log.Open("night.log", &target_).code, 0);
  EXPECT_EQ(log.Write("abc\r\n", 5).code, 0);
  EXPECT_EQ(log.Close().code, 0);
  EXPECT_EQ(fs_.ReadWholeFile("night.log", &bytes).code, 0);
  EXPECT_EQ(bytes, "abc\r\n");
}

// An existing log is emptied; one made anew starts empty; a hidden or system
// one is refused as an overwrite would refuse it.
TEST_F(Win32FolderTest, AnExistingLogIsEmptiedUnlessHiddenOrSystem) {
  struct Case {
    const char* name;
    DWORD attributes;  // 0: not there beforehand
    int code;
  } const kCases[] = {
      {"new.log", 0, 0},
      {"plain.log", FILE_ATTRIBUTE_NORMAL, 0},
      {"archive.log", FILE_ATTRIBUTE_ARCHIVE, 0},
      {"h.txt", FILE_ATTRIBUTE_HIDDEN, ERROR_ACCESS_DENIED},
      {"s.txt", FILE_ATTRIBUTE_SYSTEM, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : kCases) {
    const std::string before = "an earlier run, longer than this one\r\n";
    if (c.attributes != 0) {
      Write(c.name, before);
      SetFileAttributesA(c.name, c.attributes);
    }
    Win32LogFile log;
    ASSERT_EQ(log.Open(c.name, &target_).code, c.code) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(log.Write("run\r\n", 5).code, 0);
      EXPECT_EQ(log.Close().code, 0);
    }
    Text bytes;
    EXPECT_EQ(fs_.ReadWholeFile(c.name, &bytes).code, 0) << c.name;
    EXPECT_EQ(bytes, c.code == 0 ? "run\r\n" : before) << c.name;
  }
}

// A search the host refuses with one of these errors: the folder may still
// hold what a mask protects, so it is a failed listing, not a missing folder.
DWORD search_error = 0;
HANDLE WINAPI RefusedSearch(LPCWSTR, FINDEX_INFO_LEVELS, LPVOID,
                            FINDEX_SEARCH_OPS, LPVOID, DWORD) {
  SetLastError(search_error);
  return INVALID_HANDLE_VALUE;
}

TEST_F(Win32FolderTest,
       AnUnreadyDriveOrLostShareIsAFailedListingNotAMissingFolder) {
  struct Case {
    DWORD error;
    int result;
  } cases[] = {
      {ERROR_NOT_READY, ERROR_NOT_READY},
      {ERROR_BAD_NETPATH, ERROR_BAD_NETPATH},
      {ERROR_BAD_NET_NAME, ERROR_BAD_NET_NAME},
      {ERROR_NETNAME_DELETED, ERROR_NETNAME_DELETED},
      {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      // A path too long for the host is no proof that nothing is there.
      {ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE},
      {ERROR_INVALID_NAME, kNotThere},
      {ERROR_PATH_NOT_FOUND, kNotThere},
      {ERROR_INVALID_DRIVE, kNotThere},
      {ERROR_FILE_NOT_FOUND, 0},
  };
  win32.FindFirstFileExW = &RefusedSearch;
  for (const Case& c : cases) {
    search_error = c.error;
    EXPECT_EQ(ListEach(fs_, "sub\\", false, [](const DirEntry&) {}), c.result)
        << c.error;
  }
  win32 = Win32Calls{};
}

void Touch(const std::wstring& name) {
  const HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

bool Exists(const std::wstring& name) {
  return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Āb.txt is listed as ?b.txt and deleted as itself; Ab.txt, the file best
// fit would have named, stays. An entry changed between its listing and its
// deletion (its time, its attributes) is no longer the entry judged.
TEST_F(Win32FolderTest, DeletesTheListedEntryAsItselfAndOnlyAsListed) {
  Touch(L"\u0100b.txt");
  Touch(L"Ab.txt");
  Touch(L"retimed.dat");
  Touch(L"hidden.dat");
  std::map<std::string, bool> deleted;
  ASSERT_EQ(ListEach(fs_, "", true,
                     [&](const DirEntry& e) {
                       if (e.Name == "retimed.dat") {
                         const HANDLE h =
                             CreateFileW(L"retimed.dat", FILE_WRITE_ATTRIBUTES,
                                         7, nullptr, OPEN_EXISTING, 0, nullptr);
                         FILETIME ft{12345, 30000000};
                         SetFileTime(h, nullptr, nullptr, &ft);
                         CloseHandle(h);
                       }
                       if (e.Name == "hidden.dat")
                         SetFileAttributesW(L"hidden.dat",
                                            FILE_ATTRIBUTE_HIDDEN);
                       if (e.Name == "?b.txt" || e.Name == "retimed.dat" ||
                           e.Name == "hidden.dat")
                         deleted[e.Name] = fs_.RemoveFile(e.Name).Done();
                     }),
            0);
  EXPECT_TRUE(deleted["?b.txt"]);
  EXPECT_FALSE(Exists(L"\u0100b.txt"));
  EXPECT_TRUE(Exists(L"Ab.txt"));
  EXPECT_FALSE(deleted["retimed.dat"]);
  EXPECT_TRUE(Exists(L"retimed.dat"));
  EXPECT_FALSE(deleted["hidden.dat"]);
  EXPECT_TRUE(Exists(L"hidden.dat"));
  SetFileAttributesW(L"hidden.dat", FILE_ATTRIBUTE_NORMAL);
  // Outside a listing, "?" is a wildcard and names no file.
  Touch(L"\u0100c.txt");
  EXPECT_FALSE(fs_.RemoveFile("?c.txt").Done());
  EXPECT_TRUE(Exists(L"\u0100c.txt"));
}

// Every component checked is held, without delete sharing, until the
// folder is entered; a Windows process that swaps one in between (renames
// it away and puts another folder in its place) is refused, or, where the
// host lets the rename through as Wine does, the walk sees that the folder
// reached is not the one checked and enters nothing: the other folder's
// files are never listed or deleted.
std::wstring swap_target;
DWORD swap_error = 0;
BOOL WINAPI SwapThenEnter(LPCWSTR path) {
  if (MoveFileW(swap_target.c_str(), (swap_target + L".old").c_str())) {
    swap_error = 0;
    CreateDirectoryW(swap_target.c_str(), nullptr);
    CreateDirectoryW((swap_target + L"\\c").c_str(), nullptr);
    Touch(swap_target + L"\\c\\victim.dat");
  } else {
    swap_error = GetLastError();
  }
  return SetCurrentDirectoryW(path);
}

TEST_F(Win32FolderTest, AComponentSwappedDuringTheWalkIsRefusedOrHarmless) {
  std::filesystem::create_directories(dir_ / "a" / "b" / "c");
  const std::wstring base = dir_.wstring();
  for (const wchar_t* component : {L"\\a\\b", L"\\a\\b\\c"}) {
    swap_target = base + component;
    win32.SetCurrentDirectoryW = &SwapThenEnter;
    Text why;
    const bool entered = Entered(fs_, "a\\b\\c", &why);
    win32 = Win32Calls{};
    std::filesystem::current_path(dir_);
    if (swap_error != 0) {
      EXPECT_TRUE(entered)
          << "the rename was refused; the folder checked is entered";
      continue;
    }
    EXPECT_FALSE(entered) << "a swapped folder was entered";
    EXPECT_NE(why.find("was replaced"), Text::npos) << why;
    // Put the tree back as it was for the next component.
    std::filesystem::remove_all(std::filesystem::path(swap_target));
    ASSERT_TRUE(
        MoveFileW((swap_target + L".old").c_str(), swap_target.c_str()));
  }
}

// Paths past 260 characters are reached whole: the folder entered, listed,
// and its file deleted.
TEST_F(Win32FolderTest, PathsPast260CharactersAreReached) {
  const std::string part(100, 'd');
  const std::string deep = part + "\\" + part + "\\" + part;
  std::wstring path = L"\\\\?\\" + dir_.wstring();
  for (int i = 0; i < 3; ++i) {
    path += L"\\" + std::wstring(100, L'd');
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
  }
  Touch(path + L"\\old.dat");
  Text why;
  ASSERT_TRUE(Entered(fs_, deep, &why)) << why;
  int listed = 0;
  EXPECT_EQ(ListEach(fs_, "", true,
                     [&](const DirEntry& e) {
                       if (e.Name == "old.dat") {
                         EXPECT_TRUE(fs_.RemoveFile(e.Name).Done());
                       }
                       ++listed;
                     }),
            0);
  EXPECT_EQ(listed, 3);
  EXPECT_FALSE(Exists(path + L"\\old.dat"));
}

// Deletion goes through one handle and takes only the folder's own entry.
TEST_F(Win32FolderTest, DeletesOnlyTheFoldersOwnPlainEntry) {
  Write("plain.dat", "x");
  EXPECT_TRUE(fs_.RemoveFile("plain.dat").Done());
  EXPECT_EQ(GetFileAttributesA("plain.dat"), INVALID_FILE_ATTRIBUTES);
  Write("sub\\inner.dat", "x");
  for (const char* name : {"sub", "sub\\inner.dat", "sub/inner.dat", ".", "..",
                           "*.dat", "gone.dat", ""})
    EXPECT_FALSE(fs_.RemoveFile(name).Done()) << name;
  EXPECT_NE(GetFileAttributesA("sub\\inner.dat"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace fsw
