// What a run tells beside its log: the notices of the settings file, a
// missing settings file or folder, failed deletions and the cause of a
// failure, on standard error and in the host's event log; and --check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/calendar.h"
#include "fake/fake_host.h"
#include "lib/packed_time.h"
#include "preview/preview.h"
#include "run/program_info.h"
#include "run/run.h"
#include "settings/settings.h"
#include "settings/settings_notices.h"

namespace fsw {
namespace {

// Counts occurrences of part that do not overlap, since each search resumes after the end of the
// last match: Count("aaaa", "aa") finds 0, then 2, then nothing, and gives 2.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size()))
    ++n;
  return n;
}

// Each settings file that does not mean what it seems to say, with the
// kind of notice it raises and a piece of its text.
struct NoticeCase {
  // A label shown only in failure messages, so a failing case can be told apart from the others.
  const char* what;
  std::string settings;
  // The kind the settings must raise. Other notices may come alongside it, since the check only
  // looks for one matching notice.
  SettingsNoticeKind kind;
  // A piece of the notice's text, matched as a substring. The "night.ini" in it is the file name
  // the tests pass in.
  const char* text;
};

const NoticeCase kNoticeCases[] = {
    {"PreserveDays", "[Folder]\nFolderName=d\n[Period]\nPreserveDays=30\n",
     SettingsNoticeKind::kUnknownKey,
     "night.ini line 4: unknown key PreserveDays in [Period]: did you mean "
     "PreservePeriod?"},
    {"unit after the number",
     "[Folder]\nFolderName=d\n[Period]\nPreservePeriod=30d\n",
     SettingsNoticeKind::kNotAnInteger,
     "night.ini line 4: PreservePeriod=30d is no integer (decimal, or "
     "hexadecimal with $ or 0x): 7 days used"},
    {"word", "[Folder]\nFolderName=d\n[Period]\nPreservePeriod=thirty\n",
     SettingsNoticeKind::kNotAnInteger, "PreservePeriod=thirty is no integer"},
    {"comment after the value",
     "[Folder]\nFolderName=d\n[Period]\nPreservePeriod=30 ; a month\n",
     SettingsNoticeKind::kNotAnInteger,
     "PreservePeriod=30 ; a month is no integer"},
    {"empty value", "[Folder]\nFolderName=d\n[Period]\nPreservePeriod=\n",
     SettingsNoticeKind::kNotAnInteger, "PreservePeriod= is no integer"},
    {"period in the folder section",
     "[Folder]\nFolderName=d\nPreservePeriod=30\n",
     SettingsNoticeKind::kKeyInOtherSection,
     "night.ini line 3: PreservePeriod in [Folder] is not read: it belongs in "
     "[Period]"},
    {"OffFiles", "[Folder]\nFolderName=d\nOffFiles=*.ini\n",
     SettingsNoticeKind::kUnknownKey,
     "unknown key OffFiles in [Folder]: did you mean OffFile?"},
    {"semicolons", "[Folder]\nFolderName=d\nOffFile=*.ini;*.txt\n",
     SettingsNoticeKind::kSemicolonInMasks,
     "night.ini line 3: OffFile=*.ini;*.txt holds ';', which separates no "
     "masks: commas and blanks do"},
    {"FolderNmae", "[Folder]\nFolderNmae=d\n", SettingsNoticeKind::kUnknownKey,
     "unknown key FolderNmae in [Folder]: did you mean FolderName?"},
    {"Folders", "[Folders]\nFolderName=d\n",
     SettingsNoticeKind::kUnknownSection,
     "night.ini line 1: unknown section [Folders]: did you mean [Folder]?"},
    {"Periods", "[Folder]\nFolderName=d\n[Periods]\nPreservePeriod=3\n",
     SettingsNoticeKind::kUnknownSection,
     "unknown section [Periods]: did you mean [Period]?"},
    {"byte-order mark", "\xEF\xBB\xBF[Folder]\nFolderName=d\n",
     SettingsNoticeKind::kByteOrderMark,
     "night.ini line 1: begins with a UTF-8 byte-order mark, which is read as "
     "text of the line"},
    {"byte-order mark before the period",
     "\xEF\xBB\xBF[Period]\nPreservePeriod=30\n[Folder]\nFolderName=d\n",
     SettingsNoticeKind::kBeforeSections,
     "night.ini line 2: PreservePeriod stands before any section and is not "
     "read"},
    {"key twice", "[Folder]\nFolderName=a\nFolderName=b\n",
     SettingsNoticeKind::kKeyTwice,
     "night.ini line 3: FolderName given more than once in [Folder] (first on "
     "line 2): the "
     "last counts, FolderName=b"},
    {"section twice", "[Folder]\nFolderName=a\n[Folder]\nOffFile=x\n",
     SettingsNoticeKind::kSectionTwice,
     "night.ini line 1: [Folder] given again later: this one is not read, only "
     "the last"},
    {"no equals sign", "[Folder]\nFolderName d\nFolderName=d\n",
     SettingsNoticeKind::kKeylessLine,
     "night.ini line 2: \"FolderName d\" in [Folder] has no \"=\" and is not "
     "read"},
};

// A case passes if any notice found has both the expected kind and the text. A notice of the right
// text but another kind does not count.
TEST(FindSettingsNotices, EachMisconfigurationIsFound) {
  for (const NoticeCase& c : kNoticeCases) {
    const std::vector<SettingsNotice> found =
        FindSettingsNotices(ParseSettings(c.settings), "night.ini");
    bool seen = false;
    for (const SettingsNotice& n : found)
      seen = seen || (n.kind == c.kind && n.text.find(c.text) != Text::npos);
    // The message names the first notice, or "none", so a wrong kind is visible.
    EXPECT_TRUE(seen) << c.what << ": "
                      << (found.empty() ? "none" : found[0].text);
  }
}

TEST(FindSettingsNotices, SoundSettingsHaveNone) {
  // Sound forms that must stay quiet: section and key names in other case and padded with blanks,
  // masks split by a comma and a blank, a hexadecimal $ value, CRLF lines with a second '=' inside
  // the value and a negative period, and an empty file.
  for (const char* sound :
       {"[Folder]\nFolderName=d\n",
        "; comment\n[ folder ]\n foldername = d \nOFFFILE=a, b c\n"
        "[Period]\nPreservePeriod=$1E\n",
        "[Folder]\r\nFolderName=D:\\a=b\r\n[Period]\r\nPreservePeriod=-7\r\n",
        ""}) {
    const auto found = FindSettingsNotices(ParseSettings(sound), "night.ini");
    // found[0] is read only when the expectation fails, and then found holds at least one notice.
    EXPECT_TRUE(found.empty()) << sound << ": " << found[0].text;
  }
}

TEST(FindSettingsNotices, InFileOrder) {
  const auto found = FindSettingsNotices(
      ParseSettings(
          "[Folder]\nFolderName=a\nOffFile=a;b\nFolderName=b\n[Period]\nX=1\n"),
      "night.ini");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].line, 3);
  EXPECT_EQ(found[1].line, 4);
  EXPECT_EQ(found[2].line, 6);
}

TEST(NameDistance, CaseBlind) {
  EXPECT_EQ(NameDistance("FOLDERNAME", "FolderName"), 0u);
  // A swapped pair costs two here, as two substitutions. The empty name costs its full length, six
  // for "Period".
  EXPECT_EQ(NameDistance("FolderNmae", "FolderName"), 2u);
  EXPECT_EQ(NameDistance("", "Period"), 6u);
}

class Notices : public ::testing::Test {
 protected:
  // The clock, the job name "night" and an existing /data folder. Each test adds its own settings
  // file through Settings.
  Notices() {
    host.now = LocalDateTime{2024, 3, 7, 21, 5, 3, 250};
    host.argument1 = "night";
    host.AddDir("/data");
  }
  void Settings(const std::string& text) {
    host.AddFile("/start/night.ini", At(2024, 1, 1), kAttrArchive, text);
  }
  int Run() {
    Host h = host.host();
    // Calls the job directly, without an observer, so no command-line option is parsed.
    return RunJob(h, host.profile, nullptr, Program::kJob);
  }
  // Goes through RunProgram with RunPreview as the preview's entry, so the arguments decide
  // between --check, --dry-run and the job.
  int Check(std::vector<std::string> args = {"--check", "night"}) {
    host.SetArguments(std::move(args));
    Host h = host.host();
    return RunProgram(h, host.profile, RunPreview);
  }
  std::string Log() const { return host.Content("/start/night.log"); }
  FakeHost host;
};

// Each misconfiguration: its notice on standard error and as a warning
// event, and the log, standard output and exit code of the same run
// without the notices (the same settings as the reads give them).
TEST_F(Notices, MisconfigurationsAreToldAndChangeNothingElse) {
  // Each case uses a fresh host. FolderName=d resolves under /start, as ../gone resolves to /gone
  // below, so /start/d is the swept folder there.
  for (const NoticeCase& c : kNoticeCases) {
    FakeHost told;
    told.now = host.now;
    told.argument1 = "night";
    told.AddDir("/start/d");
    told.AddFile("/start/d/old", At(2020, 1, 1));
    told.AddFile("/start/night.ini", At(2024, 1, 1), kAttrArchive, c.settings);
    Host h = told.host();
    EXPECT_EQ(RunJob(h, told.profile, nullptr, Program::kJob), 0) << c.what;
    EXPECT_EQ(told.out, "") << c.what;
    // Each of these settings raises its notice first, so stderr starts with that notice's prefix
    // and line number.
    EXPECT_EQ(told.err.rfind("foldersweep: night: night.ini line ", 0), 0u)
        << c.what;
    EXPECT_NE(told.err.find(c.text), std::string::npos)
        << c.what << ": " << told.err;
    ASSERT_FALSE(told.events.empty()) << c.what;
    EXPECT_EQ(told.events[0].level, EventLevel::kWarning);
    // The first event carries the same line as stderr, without its line end.
    EXPECT_EQ(told.err.rfind(told.events[0].line + "\n", 0), 0u) << c.what;
    // The log holds only the log's own lines.
    const std::string log = told.Content("/start/night.log");
    EXPECT_EQ(log.find("did you mean"), std::string::npos);
    EXPECT_EQ(log.rfind("Start of night", 0), 0u);
  }
}

TEST_F(Notices, MissingSettingsFileIsNamed) {
  EXPECT_EQ(Run(), 0);
  // The notice ends in "\n" because the default profile's line end is a bare newline.
  EXPECT_EQ(host.err,
            "foldersweep: night: settings file /start/night.ini not found: "
            "nothing swept\n");
  // The missing file is still logged, besides the stderr notice.
  EXPECT_NE(Log().find(" -- NotFound Ini-File (night.ini)"), std::string::npos);
}

TEST_F(Notices, WindowsLinesEndInCrLf) {
  // The profile's line end is used only on stderr. The event's line carries none.
  host.profile.line_end = "\r\n";
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host.err,
            "foldersweep: night: settings file /start/night.ini not found: "
            "nothing swept\r\n");
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].line,
            "foldersweep: night: settings file /start/night.ini not found: "
            "nothing swept");
}

TEST_F(Notices, MissingFolderAsWrittenAndResolved) {
  Settings("[Folder]\nFolderName=../gone\n");
  EXPECT_EQ(Run(), 0);
  // The folder appears as written, then as resolved in parentheses.
  EXPECT_EQ(
      host.err,
      "foldersweep: night: folder ../gone (/gone) not found: nothing swept\n");
}

TEST_F(Notices, NamesFromTheFileSystemAreShownByTheRule) {
  Settings("[Folder]\nFolderName=/data\n");
  host.AddFile("/data/a\x1b[2Jb", At(2020, 1, 1));
  // The fake host refuses this deletion with the given reason. The escape byte in the name appears
  // as '?' in the notice.
  host.undeletable["/data/a\x1b[2Jb"] = "Device or resource busy";
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(
      host.err,
      "foldersweep: night: cannot delete a?[2Jb: Device or resource busy\n");
}

// At most 20 failed deletions by name, then how many more; the log and
// the count as ever: only what went.
TEST_F(Notices, FailedDeletionsCappedAtTwenty) {
  Settings("[Folder]\nFolderName=/data\n");
  // Twenty-five refused names, f100 to f124, plus one file that can go. The limit of twenty leaves
  // five for the "more" line.
  for (int i = 0; i < 25; ++i) {
    const std::string name = "/data/f" + std::to_string(100 + i);
    host.AddFile(name, At(2020, 1, 1));
    host.undeletable[name] = "Device or resource busy";
  }
  host.AddFile("/data/gone", At(2020, 1, 1));
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Count(host.err, ": cannot delete f1"), 20);
  EXPECT_NE(
      host.err.find(
          "foldersweep: night: cannot delete f100: Device or resource busy\n"),
      std::string::npos);
  EXPECT_NE(host.err.find("foldersweep: night: and 5 more deletions failed\n"),
            std::string::npos);
  // Twenty named failures plus the "and 5 more" line make the 21 events.
  EXPECT_EQ(host.events.size(), 21u);
  // Only "gone" went, so the log counts one deletion, not the twenty-five attempts.
  EXPECT_NE(Log().find(" -- DelCount: 1\r\n"), std::string::npos);
  // The job writes its lines to the log file, so standard output stays empty.
  EXPECT_EQ(host.out, "");
}

// The job's own log in the swept folder is kept on purpose: no notice.
TEST_F(Notices, OwnLogKeptWithoutANotice) {
  // FolderName=. makes /start the swept folder, which holds night.ini and the log. Period 0 and a
  // clock years later make each of them old enough to go.
  Settings("[Folder]\nFolderName=.\n[Period]\nPreservePeriod=0\n");
  host.now = LocalDateTime{2030, 1, 1, 0, 0, 1, 0};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host.err, "");
}

// Each failure a run can meet: the report on standard output exactly
// as before, and one line naming what failed, the file and the reason.
TEST_F(Notices, FailureLinesBesideTheReport) {
  struct Case {
    const char* what;
    // The kind of fake host call to fail, its error code, and the reason expected on stderr.
    FakeCall call;
    int code;
    const char* line;
  };
  const Case kCases[] = {
      {"held log", FakeCall::kLogOpen, kHeldCode,
       "night.log is held by another run"},
      {"log refused", FakeCall::kLogOpen, 5,
       "cannot write night.log: fake error 5"},
      {"disk full", FakeCall::kLogWrite, 101,
       "cannot write night.log: fake error 101"},
      {"close", FakeCall::kLogClose, 101,
       "cannot close night.log: fake error 101"},
      {"settings held", FakeCall::kReadWholeFile, 0,
       "night.ini is open for writing by another process"},
  };
  for (const Case& c : kCases) {
    FakeHost h;
    h.now = host.now;
    h.argument1 = "night";
    h.AddDir("/data");
    h.AddFile("/start/night.ini", At(2024, 1, 1), kAttrArchive,
              "[Folder]\nFolderName=/data\n");
    h.fail_by_kind = true;
    h.fail_kind = c.call;
    // Only the first call of that kind fails. Earlier calls of other kinds succeed.
    h.fail_nth = 1;
    h.fail_code = c.code;
    Host hh = h.host();
    EXPECT_EQ(RunJob(hh, h.profile, nullptr, Program::kJob), 1) << c.what;
    // The failure report still goes to standard output. The one-line reason goes to stderr.
    EXPECT_NE(h.out.find("\n"), std::string::npos) << c.what;
    EXPECT_EQ(h.err, std::string("foldersweep: night: ") + c.line + "\n")
        << c.what;
    ASSERT_EQ(h.events.size(), 1u) << c.what;
    EXPECT_EQ(h.events[0].level, EventLevel::kError);
  }
}

TEST_F(Notices, UnreadableSettingsSayWhy) {
  Settings("[Folder]\nFolderName=/data\n");
  // The read fails with code 5 and this reason, which the notice repeats, and the run exits 1.
  host.unreadable["/start/night.ini"] = {5, "Permission denied"};
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(host.err,
            "foldersweep: night: cannot read night.ini: Permission denied\n");
}

TEST_F(Notices, CheckOfSoundSettings) {
  Settings(
      "[Folder]\nFolderName=/data\nOffFile=*.ini, "
      "keep\n[Period]\nPreservePeriod=30\n");
  host.AddFile("/data/a.ini", At(2020, 1, 1));
  host.AddFile("/data/b.ini", At(2020, 1, 1));
  host.AddFile("/data/old", At(2020, 1, 1));
  EXPECT_EQ(Check(), 0);
  // The cutoff is the clock's date 2024-03-07 minus 30 days. Because February 2024 has 29 days,
  // that lands on 2024-02-06, at midnight. A mask that matches nothing is reported, not treated as
  // a notice.
  EXPECT_EQ(
      host.out,
      "job:            night\n"
      "settings file:  night.ini\n"
      "FolderName:     /data\n"
      "folder:         /data\n"
      "PreservePeriod: 30 days (written 30)\n"
      "cutoff today:   files last written at or before 2024-02-06 00:00:00 go\n"
      "OffFile:        *.ini, keep\n"
      "  mask \"*.ini\": 2 names: a.ini, b.ini\n"
      "  mask \"keep\": matches nothing now\n"
      "no notice\n");
  EXPECT_EQ(host.err, "");
  EXPECT_TRUE(host.deleted.empty());
  EXPECT_FALSE(host.Has("/start/night.log"));
  // --check deletes nothing, opens no log and writes no event.
  EXPECT_TRUE(host.events.empty());
}

TEST_F(Notices, CheckOfEachMisconfiguration) {
  for (const NoticeCase& c : kNoticeCases) {
    FakeHost h;
    h.now = host.now;
    h.AddDir("/start/d");
    h.AddFile("/start/d/old", At(2020, 1, 1));
    h.AddFile("/start/night.ini", At(2024, 1, 1), kAttrArchive, c.settings);
    // The option may follow the job name as well as precede it.
    h.SetArguments({"night", "--check"});
    Host hh = h.host();
    // Under --check a notice makes the exit code 1, and the notice goes to standard output, not
    // stderr.
    EXPECT_EQ(RunProgram(hh, h.profile, RunPreview), 1) << c.what;
    EXPECT_NE(h.out.find(c.text), std::string::npos) << c.what << ": " << h.out;
    EXPECT_EQ(h.err, "");
    EXPECT_TRUE(h.deleted.empty());
    EXPECT_FALSE(h.Has("/start/night.log"));
  }
}

TEST_F(Notices, CheckExitCodes) {
  // Exit 2 when the settings cannot be had at all, here because no file exists.
  EXPECT_EQ(Check(), 2);  // no settings file
  EXPECT_NE(host.out.find("settings file /start/night.ini not found"),
            std::string::npos);
  FakeHost held;
  held.AddFile("/start/night.ini", 0, kAttrArchive,
               "[Folder]\nFolderName=/data\n");
  held.unreadable["/start/night.ini"] = {kHeldCode, kOpenForWriting};
  held.SetArguments({"--check", "night"});
  Host h = held.host();
  // A settings file held open for writing also gives 2. The reason goes to standard output under
  // --check.
  EXPECT_EQ(RunProgram(h, held.profile, RunPreview), 2);
  EXPECT_EQ(
      held.out,
      "foldersweep: night: night.ini is open for writing by another process\n");
  FakeHost folder;
  folder.AddFile("/start/night.ini", 0, kAttrArchive,
                 "[Folder]\nFolderName=/nowhere\n");
  folder.SetArguments({"--check", "night"});
  Host f = folder.host();
  // A missing folder gives 1. The folder line marks it "(not entered)" and a notice follows.
  EXPECT_EQ(RunProgram(f, folder.profile, RunPreview), 1);
  EXPECT_NE(folder.out.find("folder:         /nowhere (not entered)\n"),
            std::string::npos)
      << folder.out;
  EXPECT_NE(folder.out.find("folder /nowhere not found"), std::string::npos);
}

// --dry-run is the preview's run: its output, nothing deleted, no log; and
// the preview takes --check as the job does.
TEST_F(Notices, DryRunIsThePreview) {
  Settings("[Folder]\nFolderName=/data\n");
  host.AddFile("/data/old", At(2020, 1, 1));
  FakeHost preview;
  preview.now = host.now;
  preview.argument1 = "night";
  preview.AddDir("/data");
  preview.AddFile("/data/old", At(2020, 1, 1));
  preview.AddFile("/start/night.ini", At(2024, 1, 1), kAttrArchive,
                  "[Folder]\nFolderName=/data\n");
  Host p = preview.host();
  // A separate host seeded the same way runs the preview directly. Its output is the reference the
  // --dry-run run must match.
  EXPECT_EQ(RunPreview(p, preview.profile), 0);
  EXPECT_EQ(Check({"--dry-run", "night"}), 0);
  EXPECT_EQ(host.out, preview.out);
  EXPECT_NE(host.out.find(" -- Delete: old"), std::string::npos);
  EXPECT_TRUE(host.deleted.empty());
  EXPECT_FALSE(host.Has("/start/night.log"));

  FakeHost checked;
  checked.AddFile("/start/night.ini", 0, kAttrArchive,
                  "[Folder]\nFolderName=/\n");
  checked.SetArguments({"--check", "night"});
  Host c = checked.host();
  // Called without RunProgram, the preview still reads --check from its arguments. FolderName=/
  // exists, so there is no notice.
  EXPECT_EQ(RunPreview(c, checked.profile), 0);
  EXPECT_NE(checked.out.find("no notice"), std::string::npos);
}

}  // namespace
}  // namespace fsw
