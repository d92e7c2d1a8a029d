// Whole runs over the in-memory host with the Nth allocation failing: a
// replaced global operator new counts allocations and throws std::bad_alloc
// once, at the chosen one. Built into a test program of its own, since the
// replacement applies to the whole program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "base/calendar.h"
#include "base/failure.h"
#include "base/messages.h"
#include "fake/fake_host.h"
#include "lib/packed_time.h"
#include "log/run_log.h"
#include "run/program_info.h"
#include "run/run.h"

namespace {

// 0: allocations are only counted. Otherwise the allocation whose number
// this is fails, once; later ones succeed again.
long fail_at = 0;
long allocations = 0;
bool failed = false;

void* Allocate(std::size_t size) {
  if (fsw::FakeHost::in_log_call == 0) ++allocations;
  if (fail_at != 0 && allocations == fail_at &&
      fsw::FakeHost::in_log_call == 0 && !failed) {
    failed = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace fsw {
namespace {

// These runs ask for no dry run; the hook is there because every caller
// must name one.
int NoDryRun(Host&, const HostProfile&) { return 2; }

void Seed(FakeHost& h) {
  h.now = LocalDateTime{2024, 3, 7, 21, 5, 3, 0};
  h.argument1 = "night";
  h.AddFile("/start/night.ini", At(2024, 1, 1), kAttrArchive,
            "[Folder]\nFolderName=/data\nOffFile=keep*, *.ini, \"a b\", "
            "sub/*.txt, x?z\n[Period]\nPreservePeriod=-7\n");
  h.AddDir("/data");
  h.AddDir("/data/sub");
  h.AddFile("/data/sub/t1.txt", At(2000, 1, 1));
  h.AddFile("/data/t1.txt", At(2000, 1, 1));
  h.AddFile("/data/a b", At(2000, 1, 1));
  h.AddFile("/data/xyz", At(2000, 1, 1));
  for (int i = 0; i < 40; ++i) {
    h.AddFile("/data/keep_" + std::to_string(i), At(2000, 1, 1));
    h.AddFile("/data/expired_with_a_long_name_" + std::to_string(i),
              At(2000, 1, 1));
  }
  h.AddFile("/data/young", At(2024, 3, 6));
}

std::vector<std::string> LinesOf(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = log.find("\r\n", begin)) != std::string::npos;
       begin = end + 2)
    lines.push_back(log.substr(begin, end - begin));
  if (begin < log.size()) lines.push_back(log.substr(begin));
  return lines;
}

// From the command line's reading on: the program's whole run, as main
// hands it the host.
TEST(OutOfMemory, EveryAllocationOfARunFailedInTurn) {
  std::string clean_log;
  std::vector<std::string> clean_deleted;
  {
    FakeHost clean;
    Seed(clean);
    Host h = clean.host();
    fail_at = 0;
    allocations = 0;
    ASSERT_EQ(RunProgram(h, clean.profile, NoDryRun), 0);
    clean_log = clean.Content("/start/night.log");
    clean_deleted = clean.deleted;
    ASSERT_EQ(clean_deleted.size(), 40u);
  }
  const std::vector<std::string> clean_lines = LinesOf(clean_log);
  const std::set<std::string> known(clean_lines.begin(), clean_lines.end());
  const std::string report =
      FailureReport("EOutOfMemory", "foldersweep", 0x0040A1B2,
                    kUtf8Messages.out_of_memory, kUtf8Messages);
  const std::string not_open =
      FailureReport("EInOutError", "foldersweep", 0x0040A1B2,
                    InOutMessage(103, kUtf8Messages), kUtf8Messages);
  long injected = 0, before_open = 0;
  for (long n = 1;; ++n) {
    SCOPED_TRACE("failing allocation " + std::to_string(n));
    FakeHost h;
    Seed(h);
    Host hh = h.host();
    allocations = 0;
    failed = false;
    fail_at = n;
    const int rc = RunProgram(hh, h.profile, NoDryRun);
    fail_at = 0;
    if (!failed) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(h.Content("/start/night.log"), clean_log);
      EXPECT_EQ(h.deleted, clean_deleted);
      break;
    }
    ++injected;
    ASSERT_EQ(rc, 1);
    // Memory that ran out before the log was open is reported as the end
    // line meeting a log that is not open, and nothing else happened.
    const std::string log =
        h.Has("/start/night.log") ? h.Content("/start/night.log") : "";
    if (h.out == not_open) {
      EXPECT_EQ(log, "");
      EXPECT_TRUE(h.deleted.empty());
      ++before_open;
      continue;
    }
    EXPECT_EQ(h.out, report);
    // Nothing the untouched run keeps is gone, every line is one of its
    // lines, and a count line counts exactly what is gone.
    for (const auto& d : h.deleted)
      EXPECT_NE(std::find(clean_deleted.begin(), clean_deleted.end(), d),
                clean_deleted.end())
          << d;
    std::vector<std::string> lines = LinesOf(log);
    // An end line that could not be made leaves the log unclosed, holding
    // only the whole blocks passed on before: its last line may be cut.
    const bool ended = !lines.empty() && lines.back() == clean_lines.back();
    if (!ended && !lines.empty()) {
      EXPECT_EQ(log.size() % 128, 0u);
      if (log.size() < 2 || log.compare(log.size() - 2, 2, "\r\n") != 0) {
        const std::string cut = lines.back();
        lines.pop_back();
        EXPECT_TRUE(std::any_of(
            clean_lines.begin(), clean_lines.end(),
            [&](const std::string& l) { return l.rfind(cut, 0) == 0; }))
            << "cut line: " << cut;
      }
    }
    std::size_t delete_lines = 0;
    for (const auto& line : lines) {
      const bool count_line = line.rfind(" -- DelCount: ", 0) == 0;
      EXPECT_TRUE(known.count(line) != 0 || count_line)
          << "unknown line: " << line;
      if (count_line) {
        EXPECT_EQ(line, " -- DelCount: " + std::to_string(h.deleted.size()));
      }
      delete_lines += line.rfind(" -- Delete: ", 0) == 0;
    }
    // A delete line may be lost with its allocation, or with the unclosed
    // log's last block; never is one written for a file not gone.
    EXPECT_LE(delete_lines, h.deleted.size());
    if (ended) {
      EXPECT_GE(delete_lines + 1, h.deleted.size());
    }
  }
  EXPECT_GT(injected, 100);
  EXPECT_LT(before_open, 10);
  std::printf(
      "allocation failures injected: %ld (%ld before the log was open)\n",
      injected, before_open);
}

}  // namespace
}  // namespace fsw
