// The run log: which bytes reach the file and when, what failed steps raise,
// and the line texts.
#include "log/run_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"

namespace fsw {
namespace {

// Records every call the log makes; can fail chosen steps.
class RecordingLogFile : public LogFile {
 public:
  int open_code = 0;
  LogTarget target;    // what an open finds
  int fail_write = 0;  // 1-based number of the write that fails; 0 = none
  int write_code = 0;
  int close_code = 0;

  std::vector<std::string> opened;
  std::vector<std::string> writes;  // bytes of every attempted write
  int closes = 0;

  HostStatus Open(const Text& name, LogTarget* found) override {
    opened.push_back(name);
    *found = target;
    return StatusOf(open_code);
  }
  HostStatus Write(const char* data, std::size_t size) override {
    writes.emplace_back(data, size);
    return StatusOf(static_cast<int>(writes.size()) == fail_write ? write_code
                                                                  : 0);
  }
  HostStatus Close() override {
    ++closes;
    return StatusOf(close_code);
  }
  // Done for 0, else a failure with words of its own.
  static HostStatus StatusOf(int code) {
    if (code == 0) return {};
    return {code, "reason " + std::to_string(code)};
  }

  // What a reader of the file would see: every write that succeeded.
  std::string Content() const {
    std::string all;
    for (std::size_t i = 0; i < writes.size(); ++i) {
      if (static_cast<int>(i) + 1 != fail_write) all += writes[i];
    }
    return all;
  }
};

// Runs `step` and returns the failure it raised; fails the test if none.
template <typename Step>
JobFailure Raised(Step step) {
  try {
    step();
  } catch (const JobFailure& failure) {
    return failure;
  }
  ADD_FAILURE() << "no failure raised";
  return JobFailure(FailureKind::kOutOfMemory, "", nullptr);
}

class RunLogTest : public testing::Test {
 protected:
  void Open() { OpenLog(log, file, "weekly.log"); }

  RecordingLogFile file;
  RunLog log;
};

TEST_F(RunLogTest, OpensTheNamedFile) {
  Open();
  EXPECT_TRUE(log.IsOpen);
  EXPECT_EQ(log.File, &file);
  EXPECT_EQ(file.opened, std::vector<std::string>{"weekly.log"});
  EXPECT_FALSE(log.LineEndPush);
  EXPECT_EQ(log.Fill, 0u);
}

TEST_F(RunLogTest, NothingReachesTheFileBeforeABlockGathers) {
  Open();
  WriteLogLine(log, "Start of weekly <3/7/24 9:05:03 pm>");
  WriteLogLine(log, std::string(88, 'a'));  // 37 + 90 = 127 bytes so far
  EXPECT_TRUE(file.writes.empty());
  WriteLogLine(log, "b");  // "b" fills the block, the line end starts the next
  ASSERT_EQ(file.writes.size(), 1u);
  EXPECT_EQ(file.writes[0].size(), kLogBlock);
  EXPECT_EQ(file.writes[0], "Start of weekly <3/7/24 9:05:03 pm>\r\n" +
                                std::string(88, 'a') + "\r\nb");
  CloseLog(log);
  ASSERT_EQ(file.writes.size(), 2u);
  EXPECT_EQ(file.writes[1], "\r\n");
  EXPECT_EQ(file.closes, 1);
  EXPECT_FALSE(log.IsOpen);
}

TEST_F(RunLogTest, ExactlyOneBlockIsPassedOnAtOnceAndCloseAddsNothing) {
  Open();
  WriteLogLine(log, std::string(60, 'x'));
  WriteLogLine(log, std::string(64, 'y'));  // 62 + 66 = 128
  ASSERT_EQ(file.writes.size(), 1u);
  EXPECT_EQ(file.writes[0],
            std::string(60, 'x') + "\r\n" + std::string(64, 'y') + "\r\n");
  CloseLog(log);
  EXPECT_EQ(file.writes.size(), 1u);
  EXPECT_EQ(file.closes, 1);
}

TEST_F(RunLogTest, LongLinesGoOutInWholeBlocks) {
  Open();
  std::string text;
  for (int i = 0; i < 400; ++i) text += static_cast<char>('a' + i % 26);
  WriteLogLine(log, text);
  ASSERT_EQ(file.writes.size(), 3u);
  for (const std::string& w : file.writes) EXPECT_EQ(w.size(), kLogBlock);
  CloseLog(log);
  ASSERT_EQ(file.writes.size(), 4u);
  EXPECT_EQ(file.writes[3].size(), 400u + 2 - 3 * kLogBlock);
  EXPECT_EQ(file.Content(), text + "\r\n");
}

TEST_F(RunLogTest, LineEndSplitAcrossBlocks) {
  Open();
  WriteLogLine(log, std::string(127, 'z'));
  ASSERT_EQ(file.writes.size(), 1u);
  EXPECT_EQ(file.writes[0], std::string(127, 'z') + "\r");
  CloseLog(log);
  ASSERT_EQ(file.writes.size(), 2u);
  EXPECT_EQ(file.writes[1], "\n");
}

TEST_F(RunLogTest, EmptyLogClosesWithoutWriting) {
  Open();
  CloseLog(log);
  EXPECT_TRUE(file.writes.empty());
  EXPECT_EQ(file.closes, 1);
}

TEST_F(RunLogTest, FailedBlockLosesTheRestOfThePieceButKeepsTheLineEnd) {
  file.fail_write = 1;
  file.write_code = 101;
  Open();
  WriteLogLine(log, std::string(100, 'a'));  // 102 bytes buffered
  const std::string long_text = std::string(26, 'b') + std::string(300, 'c');
  const JobFailure failure = Raised([&] { WriteLogLine(log, long_text); });
  EXPECT_EQ(failure.kind, FailureKind::kInOutError);
  EXPECT_EQ(failure.message, "ディスクがいっぱいです");
  // The failed block was the only write: the 300 c's never reached the file.
  ASSERT_EQ(file.writes.size(), 1u);
  EXPECT_EQ(file.writes[0],
            std::string(100, 'a') + "\r\n" + std::string(26, 'b'));
  EXPECT_EQ(log.Fill, 2u);  // only the line end
  EXPECT_EQ(log.PendingError.code, 0);
  EXPECT_TRUE(log.IsOpen);

  // The next line starts clean and raises nothing.
  WriteLogLine(log, "End of   weekly <3/7/24 9:05:04 pm>");
  CloseLog(log);
  ASSERT_EQ(file.writes.size(), 2u);
  EXPECT_EQ(file.writes[1], "\r\nEnd of   weekly <3/7/24 9:05:04 pm>\r\n");
  EXPECT_EQ(file.closes, 1);
}

TEST_F(RunLogTest, FailedBlockOfTheLineEndStillRaises) {
  file.fail_write = 1;
  file.write_code = 5;
  Open();
  WriteLogLine(log, std::string(125, 'a'));  // 127 bytes buffered
  EXPECT_TRUE(file.writes.empty());
  // The text fits; only the line end fills the block, and that write fails.
  const JobFailure failure = Raised([&] { WriteLogLine(log, ""); });
  EXPECT_EQ(failure.message, "ファイルへのアクセスが拒否されました");
  ASSERT_EQ(file.writes.size(), 1u);
  EXPECT_EQ(log.Fill, 0u);  // the "\n" after the failed block was dropped
}

TEST_F(RunLogTest, CharacterDevicePassesEveryLineOn) {
  file.target.char_device = true;
  Open();
  EXPECT_TRUE(log.LineEndPush);
  WriteLogLine(log, "Start of weekly");
  WriteLogLine(log, " -- DelCount: 0");
  ASSERT_EQ(file.writes.size(), 2u);
  EXPECT_EQ(file.writes[0], "Start of weekly\r\n");
  EXPECT_EQ(file.writes[1], " -- DelCount: 0\r\n");
  CloseLog(log);
  EXPECT_EQ(file.writes.size(), 2u);
}

TEST_F(RunLogTest, CharacterDeviceFailureRaisesAfterTheLine) {
  file.target.char_device = true;
  file.fail_write = 1;
  file.write_code = 42;
  Open();
  const JobFailure failure = Raised([&] { WriteLogLine(log, "Start"); });
  EXPECT_EQ(failure.message, "I/O エラー (42)");
  EXPECT_EQ(log.Fill, 0u);
  WriteLogLine(log, "next");
  EXPECT_EQ(file.writes.back(), "next\r\n");
}

TEST_F(RunLogTest, FailedOpenLeavesTheLogClosed) {
  file.open_code = 5;
  const JobFailure failure = Raised([&] { Open(); });
  EXPECT_EQ(failure.kind, FailureKind::kInOutError);
  EXPECT_EQ(failure.message, "ファイルへのアクセスが拒否されました");
  EXPECT_FALSE(log.IsOpen);
  EXPECT_EQ(log.PendingError.code, 0);

  // The end line that follows meets the closed log.
  const JobFailure end = Raised([&] { WriteLogLine(log, "End of   weekly"); });
  EXPECT_EQ(end.message, "I/O エラー (103)");
  EXPECT_TRUE(file.writes.empty());
  EXPECT_EQ(log.Fill, 0u);
}

TEST_F(RunLogTest, ClosedLogRefusesLinesAndClose) {
  const JobFailure line = Raised([&] { WriteLogLine(log, "x"); });
  EXPECT_EQ(line.kind, FailureKind::kInOutError);
  EXPECT_EQ(line.message, "I/O エラー (103)");
  const JobFailure close = Raised([&] { CloseLog(log); });
  EXPECT_EQ(close.message, "I/O エラー (103)");

  Open();
  CloseLog(log);
  EXPECT_EQ(Raised([&] { CloseLog(log); }).message, "I/O エラー (103)");
  EXPECT_EQ(Raised([&] { WriteLogLine(log, "x"); }).message,
            "I/O エラー (103)");
  EXPECT_EQ(file.closes, 1);
  EXPECT_TRUE(file.writes.empty());
}

TEST_F(RunLogTest, FailedLastWriteKeepsTheLogOpen) {
  file.fail_write = 1;
  file.write_code = 101;
  Open();
  WriteLogLine(log, "End of   weekly");
  const JobFailure failure = Raised([&] { CloseLog(log); });
  EXPECT_EQ(failure.message, "ディスクがいっぱいです");
  EXPECT_TRUE(log.IsOpen);
  EXPECT_EQ(file.closes, 0);
  EXPECT_EQ(log.PendingError.code, 0);
}

TEST_F(RunLogTest, FailedCloseStillClosesTheLog) {
  file.close_code = 6;
  Open();
  WriteLogLine(log, "End of   weekly");
  const JobFailure failure = Raised([&] { CloseLog(log); });
  EXPECT_EQ(failure.message, "I/O エラー (6)");
  EXPECT_FALSE(log.IsOpen);
  EXPECT_EQ(file.closes, 1);
  EXPECT_EQ(file.Content(), "End of   weekly\r\n");
  EXPECT_EQ(Raised([&] { CloseLog(log); }).message, "I/O エラー (103)");
  EXPECT_EQ(file.closes, 1);
}

TEST(InOutMessage, ByCode) {
  struct Case {
    int code;
    const char* message;
  } cases[] = {
      {2, "ファイルが見つかりません"},
      {3, "不正なファイル名です"},
      {4, "オープンしたファイルが多すぎます"},
      {5, "ファイルへのアクセスが拒否されました"},
      {100, "ファイルの末尾以降を読み込みました"},
      {101, "ディスクがいっぱいです"},
      {106, "入力値が数値ではありません"},
      {103, "I/O エラー (103)"},
      {1, "I/O エラー (1)"},
      {32, "I/O エラー (32)"},
      {0, "I/O エラー (0)"},
      {-7, "I/O エラー (-7)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InOutMessage(c.code, kUtf8Messages), c.message) << c.code;
}

TEST(LogLines, ExactTexts) {
  const Text stamp = " <3/7/24 9:05:03 pm>";
  EXPECT_EQ(StartLine("weekly", stamp), "Start of weekly <3/7/24 9:05:03 pm>");
  EXPECT_EQ(EndLine("weekly", stamp), "End of   weekly <3/7/24 9:05:03 pm>");
  EXPECT_EQ(StartLine("", stamp), "Start of  <3/7/24 9:05:03 pm>");
  EXPECT_EQ(SettingsMissingLine("weekly"),
            " -- NotFound Ini-File (weekly.ini)");
  EXPECT_EQ(EmptyFolderLine(), " -- Abnormal Folder-Section");
  EXPECT_EQ(FolderMissingLine("D:\\data\\old "),
            " -- NotFound Target-Folder (D:\\data\\old )");
  EXPECT_EQ(DeleteLine("report_0225.csv", ShownTextRule{true}),
            " -- Delete: report_0225.csv");
  EXPECT_EQ(CountLine(0), " -- DelCount: 0");
  EXPECT_EQ(CountLine(2), " -- DelCount: 2");
  EXPECT_EQ(CountLine(2147483647), " -- DelCount: 2147483647");
}

// A name shows each byte below 0x20 and DEL as '?' and every other byte as
// it is on a code page, so a name can neither end its line nor start a
// false one (the UTF-8 controls: the shown-text tests).
TEST(LogLines, DeleteLineShowsControlBytesOfTheName) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case kCases[] = {
      {"plain name.txt", "plain name.txt"},
      {std::string(
           "x\r\n -- Delete: passwd\r\n -- DelCount: 0\r\nEnd of   night"),
       "x?? -- Delete: passwd?? -- DelCount: 0??End of   night"},
      {"\x1b]0;title\x07\x1b[2J", "?]0;title??[2J"},
      {"a\x01\x1f"
       " b",
       "a?? b"},
      {std::string("tab\there"), "tab?here"},
      {std::string("nul\0in", 6), "nul?in"},
      // DEL is a control too; other bytes from 0x20 up are the name's own.
      {std::string("\x7f\x80\xe3\x81\x82\xff", 6),
       std::string("?\x80\xe3\x81\x82\xff", 6)},
      {"x\xc2\x85y", "x\xc2\x85y"},
      {"", ""},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(DeleteLine(c.name, ShownTextRule{false}),
              " -- Delete: " + c.shown)
        << c.shown;
  EXPECT_EQ(DeleteLine("x\xc2\x85y", ShownTextRule{true}), " -- Delete: x?y");
}

// A log read on a terminal shows every line so, whatever text it holds; a
// log file keeps the other lines' bytes as they are.
TEST_F(RunLogTest, ShownLinesShowControlBytesOfEveryLine) {
  const std::string folder("/srv/\x1b[31mred\tx");
  log.ShowControls = true;
  Open();
  WriteLogLine(log, FolderMissingLine(folder));
  WriteLogLine(log, std::string(130, '\x1b'));  // across a block's end
  CloseLog(log);
  EXPECT_EQ(file.Content(), " -- NotFound Target-Folder (/srv/?[31mred?x)\r\n" +
                                std::string(130, '?') + "\r\n");

  RecordingLogFile plain;
  RunLog plain_log;
  OpenLog(plain_log, plain, "weekly.log");
  WriteLogLine(plain_log, FolderMissingLine(folder));
  CloseLog(plain_log);
  EXPECT_EQ(plain.Content(), " -- NotFound Target-Folder (" + folder + ")\r\n");
}

// Where names are UTF-8, a terminal's reader sees no C1 control and no line
// separator in any line either.
TEST_F(RunLogTest, ShownLinesFollowTheHostsShownTextRule) {
  log.ShowControls = true;
  log.Shown = ShownTextRule{true};
  Open();
  WriteLogLine(log, StartLine("ni\xc2\x9b"
                              "1Aght\xe2\x80\xa8",
                              " <stamp>"));
  WriteLogLine(log,
               std::string(127, 'x') + "\xc2\x85");  // across a block's end
  CloseLog(log);
  EXPECT_EQ(file.Content(),
            "Start of ni?1Aght? <stamp>\r\n" + std::string(127, 'x') + "?\r\n");
}

class FixedClock : public Clock {
 public:
  LocalDateTime now;
  int readings = 0;
  LocalDateTime Now() override {
    ++readings;
    return now;
  }
  std::int64_t UnixMilliseconds() override { return 0; }
};

TEST(StampText, ReadsTheClockOnce) {
  FixedClock clock;
  clock.now.year = 2024;
  clock.now.month = 3;
  clock.now.day = 7;
  clock.now.hour = 21;
  clock.now.minute = 5;
  clock.now.second = 3;
  EXPECT_EQ(MakeStampText(clock, TimeConventions{}), " <3/7/24 9:05:03 pm>");
  EXPECT_EQ(clock.readings, 1);
  clock.now.day = 8;
  clock.now.hour = 0;
  clock.now.minute = 0;
  clock.now.second = 0;
  clock.now.millisecond = 500;
  EXPECT_EQ(StartLine("weekly", MakeStampText(clock, TimeConventions{})),
            "Start of weekly <3/8/24>");
}

}  // namespace
}  // namespace fsw
